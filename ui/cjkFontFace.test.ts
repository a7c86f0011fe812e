// @vitest-environment node
// Font tools run in Node at build time, so their tests do too: their WebAssembly takes only Node's byte arrays.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { Blob as FontBlob, Face } from "harfbuzzjs";
import subsetFont from "subset-font";
import {
  CJK_FACE_MARKER,
  CJK_FAMILY,
  SOURCE_FONT,
  buildCjkFontFace,
  cjkCharacters,
  pageTextFiles,
  subsetCjkFont,
  unicodeRange,
} from "./cjkFontFace";

const uiRoot = dirname(fileURLToPath(import.meta.url));
const sourceFont = () => readFile(SOURCE_FONT);

/** The code points that a WOFF2 font maps, read back through a plain OpenType copy of it. */
async function mappedCharacters(woff2: Uint8Array, characters: readonly string[]): Promise<string[]> {
  const sfnt = await subsetFont(Buffer.from(woff2), characters.join(""), { targetFormat: "sfnt" });
  const blob = new FontBlob(sfnt);
  const face = new Face(blob, 0);
  const codes = [...face.collectUnicodes()];
  return codes.map((code) => String.fromCodePoint(code));
}

/** The characters of a `unicode-range` value, in its order. */
function charactersIn(range: string): string[] {
  return range.split(", ").flatMap((part) => {
    const [first, last = first] = part
      .replace("U+", "")
      .split("-")
      .map((code) => parseInt(code, 16));
    return Array.from({ length: last - first + 1 }, (_, index) => String.fromCodePoint(first + index));
  });
}

function faceProperty(face: string, name: string): string {
  return new RegExp(`${name}:\\s*([^;]+);`).exec(face)?.[1].trim() ?? "";
}

describe("CJK characters of a text", () => {
  it.each([
    ["Latin, accents and the page's symbols", "Paramètres · Größe — ✦ ⟡ … ñ", []],
    ["ideographs, in code point order, once each", "首页首页", ["页", "首"]],
    ["beside Latin and placeholders", "等待 {{count}} 名队友…", ["名", "队", "友", "待", "等"].sort()],
    [
      "full-width and ideographic punctuation",
      "好，走！「是」。",
      ["「", "」", "。", "好", "是", "走", "！", "，"].sort(),
    ],
    ["kana and hangul", "カナ 한", ["カ", "ナ", "한"]],
    ["beyond the basic plane", "𠀀一", ["一", "𠀀"]],
  ])("%s", (_, text, expected) => {
    expect(cjkCharacters(text)).toEqual(expected);
  });
});

describe("unicode-range of characters", () => {
  it.each([
    ["nothing", [], ""],
    ["one character", ["一"], "U+4E00"],
    ["a run and a gap", ["一", "丁", "七"], "U+4E00-4E01, U+4E03"],
    ["short codes padded to four digits", ["、", "。"], "U+3001-3002"],
    ["beyond the basic plane", ["好", "𠀀", "𠀁"], "U+597D, U+20000-20001"],
  ])("%s", (_, characters, expected) => {
    expect(unicodeRange(characters)).toBe(expected);
  });
});

describe("the page's own texts", () => {
  it("are its document, catalogues, code and the shared content, never its tests", async () => {
    const files = (await pageTextFiles()).map((file) => relative(uiRoot, file));
    expect(files).toEqual(
      expect.arrayContaining([
        "index.html",
        "src/i18n/locales/zh.json",
        "src/i18n/locales/en.json",
        "src/i18n/index.ts",
        "src/i18n/fixed.ts",
        "../common/src/content.ts",
      ]),
    );
    expect(files.filter((file) => /\.test\.|\/src\/test\//.test(`/${file}`))).toEqual([]);
  });
});

describe("the CJK subset", () => {
  it("holds exactly the characters asked for, as WOFF2", async () => {
    const characters = ["队", "首", "页", "，"];
    const woff2 = await subsetCjkFont(await sourceFont(), characters);
    expect(Buffer.from(woff2.subarray(0, 4)).toString("latin1")).toBe("wOF2");
    expect(await mappedCharacters(woff2, ["队", "首", "页", "，", "一", "好"])).toEqual(characters.sort());
  });

  it.each([
    ["hangul", ["首", "한"], "한"],
    ["an ideograph beyond the basic plane", ["𠀀", "页"], "𠀀"],
  ])("refuses a text with %s that the font cannot draw", async (_, characters, missing) => {
    await expect(subsetCjkFont(await sourceFont(), characters)).rejects.toThrow(missing);
  });
});

describe("the page's CJK face", () => {
  let folder = "";
  afterEach(() => rm(folder, { recursive: true, force: true }));

  it("covers every CJK character of every catalogue, in a file of its own", async () => {
    folder = await mkdtemp(join(tmpdir(), "cjk-face-"));
    const subsetFile = join(folder, "subset.woff2");
    const face = await buildCjkFontFace(subsetFile);

    expect(faceProperty(face, "font-family")).toBe(`"${CJK_FAMILY}"`);
    expect(faceProperty(face, "src")).toBe(`url("${subsetFile}") format("woff2")`);
    const catalogues = await Promise.all(
      ["zh", "en", "fr", "de", "es"].map((code) => readFile(join(uiRoot, "src/i18n/locales", `${code}.json`), "utf8")),
    );
    const shown = cjkCharacters(catalogues.join(""));
    expect(shown.length).toBeGreaterThan(100);
    const ranged = charactersIn(faceProperty(face, "unicode-range"));
    expect(ranged).toEqual(expect.arrayContaining(shown));
    // The face is fetched for exactly the characters it draws: none that it would show as a box.
    expect(await mappedCharacters(await readFile(subsetFile), ranged)).toEqual(ranged);
  }, 60_000);

  it("is named where the style sheet asks for it and by the body and heading stacks, after their generic family", async () => {
    const fonts = await readFile(join(uiRoot, "src/styles/fonts.css"), "utf8");
    expect(fonts).toMatch(new RegExp(`^@${CJK_FACE_MARKER};$`, "m"));
    const base = await readFile(join(uiRoot, "src/styles/base.css"), "utf8");
    for (const stack of ["--font-body", "--font-heading"]) {
      expect(faceProperty(base, stack)).toMatch(new RegExp(`, sans-serif, "${CJK_FAMILY}"$`));
    }
  });
});
