import unhomoglyph from "unhomoglyph";
import propertyValueAliases from "unicode-property-value-aliases-ecmascript";
import type { Db } from "./db.ts";
import { UniqueViolation } from "./db.ts";
import { setUsernameKeyIfFree, usersWithoutUsernameKey } from "./data/users.ts";

/** Case folding as far as JavaScript has it: through upper case, "ß" folds to "ss" and a final "ς" to "σ". */
function fold(text: string): string {
  return text.toUpperCase().toLowerCase();
}

/** A name with its width, compatibility forms and case folded away: two spellings of one name. */
function caseless(name: string): string {
  return fold(name.normalize("NFKC"));
}

/**
 * The key under which user names are unique and looked up: the name without case or compatibility forms, each
 * character then replaced by the prototype of the characters that look like it (Unicode's confusable skeleton),
 * so that "admin", "ＡＤＭＩＮ" and "adrnin" share one key. Prototypes may be capitals ("0" becomes "O"), so the
 * skeleton is folded once more.
 */
export function usernameKey(name: string): string {
  return fold(unhomoglyph(caseless(name).normalize("NFD")).normalize("NFD"));
}

/** Whether two names are spellings of one name, rather than different names that look alike. */
export function sameName(a: string, b: string): boolean {
  return caseless(a) === caseless(b);
}

/**
 * Every script this engine's regular expressions know, each with a test of whether a character is used with it.
 * A script newer than the engine's Unicode data is left out: none of its characters are assigned here.
 */
const SCRIPTS = [...new Set(propertyValueAliases.get("Script")!.values())]
  .filter((script) => script !== "Common" && script !== "Inherited")
  .flatMap((script) => {
    try {
      return [{ script, pattern: new RegExp(`^\\p{Script_Extensions=${script}}$`, "u") }];
    } catch {
      return [];
    }
  });

/** Scripts written together as one: Japanese, Korean, and Chinese with bopomofo. */
const WRITING_SYSTEMS: Record<string, string[]> = {
  Han: ["Japanese", "Korean", "Han_Bopomofo"],
  Hiragana: ["Japanese"],
  Katakana: ["Japanese"],
  Hangul: ["Korean"],
  Bopomofo: ["Han_Bopomofo"],
};

/** The scripts a character is used with, or null for one used with any (digits, "_", "-", combining marks). */
function scriptsOf(character: string): Set<string> | null {
  const scripts = SCRIPTS.filter(({ pattern }) => pattern.test(character)).map(({ script }) => script);
  if (scripts.length === 0) return null;
  return new Set(scripts.flatMap((script) => [script, ...(WRITING_SYSTEMS[script] ?? [])]));
}

/** The scripts that every character of a name can be read in; "any" when none of them belongs to a script. */
function sharedScripts(characterScripts: Set<string>[]): Set<string> | "any" {
  if (characterScripts.length === 0) return "any";
  return characterScripts.reduce((shared, scripts) => new Set([...shared].filter((script) => scripts.has(script))));
}

/**
 * Whether a name mixes scripts, the usual way of disguising one name as another ("pаypal" with a Cyrillic "а").
 * A name is read in one script, or in Latin beside Chinese, Japanese or Korean, which is how names are written
 * there and disguises nothing.
 */
export function mixesScripts(name: string): boolean {
  const characterScripts = [...name].map(scriptsOf).filter((scripts) => scripts !== null);
  const shared = sharedScripts(characterScripts);
  if (shared === "any" || shared.size > 0) return false;
  const besideLatin = sharedScripts(characterScripts.filter((scripts) => !scripts.has("Latin")));
  return besideLatin !== "any" && !["Japanese", "Korean", "Han_Bopomofo"].some((system) => besideLatin.has(system));
}

/**
 * Gives the accounts made before keys were kept the key of their name, oldest account first. Of names that
 * already looked alike, the oldest account holds the key; the others keep their names and stay reachable by their
 * exact spelling, and no new account can take any name that looks like theirs.
 */
export async function fillUsernameKeys(db: Db) {
  for (const { id, username } of await usersWithoutUsernameKey(db)) {
    try {
      await setUsernameKeyIfFree(db, id, usernameKey(username));
    } catch (error) {
      // Another instance starting at the same time gave the key to the same account, or an older one, first.
      if (!(error instanceof UniqueViolation)) throw error;
    }
  }
}
