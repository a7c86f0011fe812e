/**
 * Interface texts and languages.
 *
 * One i18next instance (the library's default one, so `i18next.t`, `useTranslation()` and
 * `<Trans>` all see it) initialised synchronously on import with the five bundled catalogues.
 * Import this module once before the first render (the script entry does), then use
 * `useTranslation()` in components.
 */
import i18n from "i18next";
import { useSyncExternalStore } from "react";
import { initReactI18next } from "react-i18next";

import en from "./locales/en.json";
import fr from "./locales/fr.json";
import de from "./locales/de.json";
import es from "./locales/es.json";
import zh from "./locales/zh.json";

/** The five languages, in the order of the language buttons and chips. */
export const LANGUAGES = [
  { code: "en", label: "English" },
  { code: "fr", label: "Français" },
  { code: "de", label: "Deutsch" },
  { code: "es", label: "Español" },
  { code: "zh", label: "简体中文" },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]["code"];

export const LANGUAGE_CODES: readonly LanguageCode[] = LANGUAGES.map((l) => l.code);

export const DEFAULT_LANGUAGE: LanguageCode = "en";

/** Local-storage key holding the chosen language code. */
export const LANGUAGE_STORAGE_KEY = "quillmere.lang";

/** The bundled catalogues, one namespace ("translation") per language. */
export const resources = {
  en: { translation: en },
  fr: { translation: fr },
  de: { translation: de },
  es: { translation: es },
  zh: { translation: zh },
} as const;

export function isLanguageCode(value: unknown): value is LanguageCode {
  return typeof value === "string" && (LANGUAGE_CODES as readonly string[]).includes(value);
}

/** A browser language tag mapped by its beginning; anything else is English. */
export function languageFromBrowser(tag: string | null | undefined): LanguageCode {
  const lower = (tag ?? "").toLowerCase();
  for (const code of ["fr", "de", "es", "zh"] as const) {
    if (lower.startsWith(code)) return code;
  }
  return "en";
}

function readStoredLanguage(): string | null {
  try {
    return globalThis.localStorage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function browserLanguage(): string | undefined {
  try {
    return globalThis.navigator?.language;
  } catch {
    return undefined;
  }
}

/** The stored code when it is one of the five, else the browser's language, else English. */
export function detectInitialLanguage(): LanguageCode {
  const stored = readStoredLanguage();
  if (isLanguageCode(stored)) return stored;
  return languageFromBrowser(browserLanguage());
}

/**
 * The current language as one of the five (a code outside them counts as en).
 * Use it for the active language chip / button.
 */
export function currentLanguage(): LanguageCode {
  const lng = i18n.language;
  return isLanguageCode(lng) ? lng : "en";
}

function onLanguageChange(notify: () => void): () => void {
  i18n.on("languageChanged", notify);
  return () => i18n.off("languageChanged", notify);
}

/**
 * The current language for a component that marks it (a chip, a button): read from the language itself rather than
 * from a re-render of the texts, which the engine may already have made before the language was recorded.
 */
export function useCurrentLanguage(): LanguageCode {
  return useSyncExternalStore(onLanguageChange, currentLanguage);
}

/**
 * Store the code under "quillmere.lang" and switch every text at once.
 * A code outside the five is ignored (nothing stored, language unchanged).
 */
export function changeLanguage(code: LanguageCode): Promise<unknown> {
  if (!isLanguageCode(code)) return Promise.resolve();
  try {
    globalThis.localStorage?.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // Storage unavailable: the switch still happens for this session.
  }
  return i18n.changeLanguage(code);
}

/**
 * Translation for keys built at run time (e.g. `quests.${id}.title`),
 * with an optional default text used when no catalogue has the key.
 * Components should still call `useTranslation()` so that they re-render on a language change.
 */
export function translate(key: string, values?: Record<string, unknown>, defaultText?: string): string {
  const options: Record<string, unknown> = { ...values };
  if (defaultText !== undefined) options.defaultValue = defaultText;
  return (i18n.t as (k: string, o?: Record<string, unknown>) => string)(key, options);
}

// The document names its language, so that assistive technology reads it in that language's voice and the
// engine picks fonts for its script.
i18n.on("languageChanged", (code: string) => {
  globalThis.document?.documentElement.setAttribute("lang", code);
});

void i18n.use(initReactI18next).init({
  resources,
  lng: detectInitialLanguage(),
  fallbackLng: "en",
  supportedLngs: [...LANGUAGE_CODES],
  load: "currentOnly",
  defaultNS: "translation",
  ns: ["translation"],
  initAsync: false,
  returnNull: false,
  returnEmptyString: false,
  // Values are inserted as they are (React escapes what it renders).
  interpolation: { escapeValue: false },
  react: { useSuspense: false },
  showSupportNotice: false,
});

/*
 * Plurals: the catalogues hold only "_one" and "_other" forms, in every language (Chinese too, with
 * both texts alike, so every catalogue has the same keys; Intl.PluralRules never answers "one" for
 * zh, so its "_one" texts are never chosen). Intl.PluralRules also knows a "many" category for
 * French and Spanish (1,000,000 and up) and could know others; i18next would then look up "_many",
 * miss it and fall back to the English text. Every category other than "one" is therefore read
 * as "other": every catalogue has exactly two forms.
 */
{
  const resolver = i18n.services.pluralResolver as {
    getSuffix: (code: string, count: number, options?: { ordinal?: boolean }) => string;
  };
  const sep = i18n.options.pluralSeparator ?? "_";
  const original = resolver.getSuffix.bind(resolver);
  resolver.getSuffix = (code, count, options = {}) => {
    const suffix = original(code, count, options);
    if (options.ordinal) return suffix;
    return suffix === `${sep}one` ? suffix : `${sep}other`;
  };
}

export { i18n };
export default i18n;
