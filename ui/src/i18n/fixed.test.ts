import { describe, expect, it } from "vitest";

import { ageText, DESKTOP_NOTIFICATION, FIXED_TEXTS, LOADING_TIPS } from "./fixed";

describe("fixed texts", () => {
  it("holds the untranslated texts exactly", () => {
    expect(FIXED_TEXTS.boot).toBe("Loading…");
    expect(FIXED_TEXTS.connectedAsPrefix).toBe("Connected as ");
    expect(FIXED_TEXTS.rankPrefix).toBe("Rank: ");
    expect(FIXED_TEXTS.chips).toEqual(["3v3", "Rift", "Draft"]);
    expect(LOADING_TIPS).toHaveLength(5);
  });

  it.each([
    [0, "en", "just now"],
    [59, "en", "just now"],
    [59, "fr", "à l'instant"],
    [10, "fr-CA", "à l'instant"],
    [-5, "de", "just now"],
    [60, "fr", "1m"],
    [3599, "en", "59m"],
    [3600, "zh", "1h"],
    [86_399, "en", "23h"],
    [86_400, "es", "1d"],
    [3 * 86_400 + 5, "en", "3d"],
  ])("age %d s in %s reads %j", (seconds, lng, text) => {
    expect(ageText(seconds, lng)).toBe(text);
  });
});

describe("the one module of fixed texts", () => {
  // Every page source but this module and the tests, which may well spell the texts out.
  const sources = Object.entries(
    import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../test/**", "!./fixed.ts"], {
      query: "?raw",
      import: "default",
      eager: true,
    }),
  );

  const texts = [...Object.values(FIXED_TEXTS).flat(), ...LOADING_TIPS, ...Object.values(DESKTOP_NOTIFICATION)];

  it.each(texts)("nothing else spells out %j", (text) => {
    const escaped = text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    // As a string literal, or as the text of an element, alone or after a value.
    const spelled = new RegExp(`["'\`]${escaped}["'\`]|>\\s*${escaped}\\s*<|\\}\\s${escaped}\\s*(<|$)`, "m");
    expect(sources.filter(([, source]) => spelled.test(source)).map(([path]) => path)).toEqual([]);
  });
});
