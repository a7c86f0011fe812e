import { mkdir, readFile, readdir, rename, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Blob as FontBlob, Face } from "harfbuzzjs";
import subsetFont from "subset-font";

/** The family that the page's font stacks name for Chinese, after their generic family. */
export const CJK_FAMILY = "Noto Sans SC";

/** The at-rule in the page's style sheet that the build replaces with the subset's face. */
export const CJK_FACE_MARKER = "cjk-subset-face";

/**
 * Characters that the Latin faces lack, so that a machine without CJK fonts draws them as boxes: ideographs, kana,
 * bopomofo, hangul, CJK punctuation and full-width forms.
 */
const CJK_CHARACTER =
  /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Bopomofo}\p{Script=Hangul}\u3000-\u303f\uff00-\uffef]/gu;

const uiRoot = dirname(fileURLToPath(import.meta.url));

/** The source font: the regular weight of Noto Sans Simplified Chinese, read only at build time. */
export const SOURCE_FONT = join(uiRoot, "node_modules", "@embedpdf", "fonts-sc", "fonts", "NotoSansHans-Regular.otf");

/** Where the build writes the subset; its name is the asset's name before the content hash. */
const SUBSET_FILE = join(uiRoot, "node_modules", ".cache", "cjk-subset", "noto-sans-sc-cjk-400-normal.woff2");

/** Every distinct CJK character in `text`, in code point order. */
export function cjkCharacters(text: string): string[] {
  const unique = new Set(text.match(CJK_CHARACTER));
  return [...unique].sort((a, b) => a.codePointAt(0)! - b.codePointAt(0)!);
}

/** A `unicode-range` value that covers exactly `characters` (in code point order), with runs joined. */
export function unicodeRange(characters: readonly string[]): string {
  const runs: Array<[number, number]> = [];
  for (const character of characters) {
    const code = character.codePointAt(0)!;
    const last = runs.at(-1);
    if (last && code === last[1] + 1) last[1] = code;
    else runs.push([code, code]);
  }
  const hex = (code: number) => code.toString(16).toUpperCase().padStart(4, "0");
  return runs.map(([first, end]) => (first === end ? `U+${hex(first)}` : `U+${hex(first)}-${hex(end)}`)).join(", ");
}

async function filesUnder(folder: string): Promise<string[]> {
  const names = await readdir(folder, { recursive: true, withFileTypes: true });
  return names.filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath, entry.name));
}

/**
 * The sources of every text the page can show of its own: its document, its catalogues and code, and the shared
 * content; tests are left out, since the page never shows them.
 */
export async function pageTextFiles(root = uiRoot): Promise<string[]> {
  const sources = [
    ...(await filesUnder(join(root, "src"))),
    ...(await filesUnder(join(root, "..", "common", "src"))),
  ].filter((file) => /\.(tsx?|json)$/.test(file) && !/\.test\.tsx?$/.test(file) && !file.includes("/src/test/"));
  return [join(root, "index.html"), ...sources].sort();
}

/**
 * `font` cut down to `characters`, as WOFF2. Refuses when the font lacks one of them, so that the page never ships a
 * text that it would draw as a box.
 */
export async function subsetCjkFont(font: Uint8Array, characters: readonly string[]): Promise<Uint8Array> {
  const blob = new FontBlob(font);
  const face = new Face(blob, 0);
  const covered = new Set(face.collectUnicodes());
  const missing = characters.filter((character) => !covered.has(character.codePointAt(0)!));
  if (missing.length > 0) throw new Error(`the CJK font has no glyph for ${missing.join(" ")}`);
  // Name records 13 and 14 carry the font's licence, which travels with every copy of it.
  return subsetFont(Buffer.from(font), characters.join(""), {
    targetFormat: "woff2",
    preserveNameIds: [13, 14],
  });
}

/** Writes `bytes` to `file` through a temporary beside it, so that a build reading it never sees half a file. */
async function writeWhole(file: string, bytes: Uint8Array): Promise<void> {
  await mkdir(dirname(file), { recursive: true });
  const temporary = `${file}.${process.pid}.part`;
  await writeFile(temporary, bytes);
  await rename(temporary, file);
}

/**
 * The face of the CJK subset: every CJK character in `pageTextFiles()`, cut from the source font into
 * `subsetFile`, loaded only when the page shows one of them. Its text waits for it instead of swapping: on a machine
 * without CJK fonts the fallback would be a row of boxes, and the file comes from the page's own assets at once.
 */
export async function buildCjkFontFace(subsetFile = SUBSET_FILE): Promise<string> {
  const texts = await Promise.all((await pageTextFiles()).map((file) => readFile(file, "utf8")));
  const characters = cjkCharacters(texts.join(""));
  await writeWhole(subsetFile, await subsetCjkFont(await readFile(SOURCE_FONT), characters));
  return `@font-face {
  font-family: "${CJK_FAMILY}";
  font-style: normal;
  font-display: block;
  font-weight: 400;
  src: url("${subsetFile}") format("woff2");
  unicode-range: ${unicodeRange(characters)};
}`;
}

interface AtRule {
  replaceWith(nodes: unknown): void;
}

/** The style-sheet step that puts the CJK subset's face where the page's fonts name it. */
export function cjkFontFaceInStyleSheet() {
  return {
    postcssPlugin: "quillmere-cjk-font-face",
    async Once(
      root: { walkAtRules(name: string, visit: (rule: AtRule) => void): void },
      helpers: { parse(css: string): unknown },
    ) {
      const markers: AtRule[] = [];
      root.walkAtRules(CJK_FACE_MARKER, (rule) => markers.push(rule));
      if (markers.length === 0) return;
      const face = await buildCjkFontFace();
      for (const marker of markers) marker.replaceWith(helpers.parse(face));
    },
  };
}
