import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// Read from disk: the test run stubs style sheets out of module imports.
const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "fonts.css"), "utf8");

const faces = [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => body);

function prop(body: string, name: string): string {
  return new RegExp(`${name}:\\s*([^;]+);`).exec(body)?.[1].replace(/\s+/g, " ").trim() ?? "";
}

const ranges: Record<string, string> = {
  "cyrillic-ext": "U+0460-052F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F",
  cyrillic: "U+0301, U+0400-045F, U+0490-0491, U+04B0-04B1, U+2116",
  vietnamese:
    "U+0102-0103, U+0110-0111, U+0128-0129, U+0168-0169, U+01A0-01A1, U+01AF-01B0, U+0300-0301, U+0303-0304, U+0308-0309, U+0323, U+0329, U+1EA0-1EF9, U+20AB",
  "latin-ext":
    "U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF",
  latin:
    "U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
};

describe("Oswald faces", () => {
  it("has one face per weight and subset, and no other", () => {
    expect(faces).toHaveLength(15);
  });

  it.each([400, 500, 700].flatMap((weight) => Object.keys(ranges).map((subset) => [subset, weight] as const)))(
    "%s at %i: woff2 then woff, swap, with the subset's range",
    (subset, weight) => {
      const file = `oswald-${subset}-${weight}-normal`;
      const face = faces.find((body) => body.includes(`/${file}.woff2"`));
      expect(face).toBeDefined();
      expect(prop(face!, "font-family")).toBe('"Oswald"');
      expect(prop(face!, "font-weight")).toBe(String(weight));
      expect(prop(face!, "font-style")).toBe("normal");
      expect(prop(face!, "font-display")).toBe("swap");
      expect(prop(face!, "src")).toMatch(
        new RegExp(
          `^url\\("[^"]*/${file}\\.woff2"\\) format\\("woff2"\\), url\\("[^"]*/${file}\\.woff"\\) format\\("woff"\\)$`,
        ),
      );
      expect(prop(face!, "unicode-range")).toBe(ranges[subset]);
    },
  );
});
