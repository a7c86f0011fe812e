import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type I18nModule = typeof import(".");

async function freshStart(options: { stored?: string; browser?: string } = {}): Promise<I18nModule> {
  localStorage.clear();
  if (options.stored !== undefined) localStorage.setItem("quillmere.lang", options.stored);
  vi.spyOn(navigator, "language", "get").mockReturnValue(options.browser ?? "en-US");
  vi.resetModules();
  return import(".");
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("LANGUAGES", () => {
  it("lists the five languages in order with their labels", async () => {
    const { LANGUAGES } = await freshStart();
    expect(LANGUAGES.map((l) => [l.code, l.label])).toEqual([
      ["en", "English"],
      ["fr", "Français"],
      ["de", "Deutsch"],
      ["es", "Español"],
      ["zh", "简体中文"],
    ]);
  });
});

describe("the document's language", () => {
  it.each([
    [{ stored: "de" }, [], "de"],
    [{ browser: "zh-CN" }, [], "zh"],
    [{ stored: "it", browser: "pt-BR" }, [], "en"],
    [{ stored: "en" }, ["fr"], "fr"],
    [{ stored: "fr" }, ["es", "en"], "en"],
  ] as const)("starting with %j and choosing %j, it is %s", async (start, choices, lang) => {
    document.documentElement.removeAttribute("lang");
    const { changeLanguage } = await freshStart(start);
    for (const code of choices) await changeLanguage(code);
    expect(document.documentElement.lang).toBe(lang);
  });
});

describe("start language", () => {
  it("uses the stored choice", async () => {
    const { i18n, currentLanguage } = await freshStart({ stored: "de", browser: "fr-FR" });
    expect(i18n.language).toBe("de");
    expect(currentLanguage()).toBe("de");
    expect(i18n.t("nav.home")).toBe("Start");
  });

  it("without a stored choice, fr-CA starts in French", async () => {
    const { i18n } = await freshStart({ browser: "fr-CA" });
    expect(i18n.language).toBe("fr");
    expect(i18n.t("nav.play")).toBe("Jouer");
  });

  it("without a stored choice, pt-BR starts in English", async () => {
    const { i18n } = await freshStart({ browser: "pt-BR" });
    expect(i18n.language).toBe("en");
    expect(i18n.t("nav.play")).toBe("Play");
  });

  it("ignores a stored code outside the five ('it') and shows English as active", async () => {
    const { i18n, currentLanguage } = await freshStart({ stored: "it", browser: "en-GB" });
    expect(i18n.language).toBe("en");
    expect(currentLanguage()).toBe("en");
  });

  it("with a stored 'it' falls back to the browser language", async () => {
    const { i18n } = await freshStart({ stored: "it", browser: "ZH-Hans-CN" });
    expect(i18n.language).toBe("zh");
    expect(i18n.t("nav.shop")).toBe("商店");
  });

  it.each([
    ["fr", "fr"],
    ["fr-BE", "fr"],
    ["DE-at", "de"],
    ["es-419", "es"],
    ["zh-TW", "zh"],
    ["en-US", "en"],
    ["pt-BR", "en"],
    ["it", "en"],
    ["", "en"],
  ])("maps browser language %j to %s", async (tag, code) => {
    const { languageFromBrowser } = await freshStart();
    expect(languageFromBrowser(tag)).toBe(code);
  });

  it("does not store anything at start", async () => {
    await freshStart({ browser: "es-ES" });
    expect(localStorage.getItem("quillmere.lang")).toBeNull();
  });
});

describe("changeLanguage", () => {
  let mod: I18nModule;
  beforeEach(async () => {
    mod = await freshStart();
  });

  it("stores the choice and switches every text", async () => {
    await mod.changeLanguage("es");
    expect(localStorage.getItem("quillmere.lang")).toBe("es");
    expect(mod.i18n.language).toBe("es");
    expect(mod.currentLanguage()).toBe("es");
    expect(mod.i18n.t("play.findMatch")).toBe("Buscar partida");
  });

  it("the stored choice wins at the next start", async () => {
    await mod.changeLanguage("zh");
    const next = await freshStart({ stored: localStorage.getItem("quillmere.lang") ?? undefined, browser: "fr-FR" });
    expect(next.i18n.language).toBe("zh");
  });

  it("ignores a code outside the five", async () => {
    await mod.changeLanguage("it" as never);
    expect(localStorage.getItem("quillmere.lang")).toBeNull();
    expect(mod.currentLanguage()).toBe("en");
  });

  it("notifies listeners (react-i18next re-renders on this event)", async () => {
    const seen: string[] = [];
    mod.i18n.on("languageChanged", (lng) => seen.push(lng));
    await mod.changeLanguage("fr");
    expect(seen).toEqual(["fr"]);
  });
});

describe("lookup", () => {
  it("replaces placeholders without escaping", async () => {
    const { i18n } = await freshStart();
    expect(i18n.t("friends.requestSent", { name: "<Ana & Bo>" })).toBe("Friend request sent to <Ana & Bo>.");
    expect(i18n.t("icon.ownedOf", { owned: 3, total: 12 })).toBe("3 of 12 owned");
  });

  it("falls back to English for a key missing in the current language", async () => {
    const { i18n, changeLanguage } = await freshStart();
    await changeLanguage("de");
    i18n.addResource("en", "translation", "test.onlyEnglish", "Only in English");
    expect(i18n.t("test.onlyEnglish" as never)).toBe("Only in English");
  });

  it("shows the default text, else the key, for a key missing everywhere", async () => {
    const { translate } = await freshStart({ browser: "fr-FR" });
    expect(translate("quests.dq_unknown.title", undefined, "Mystery quest")).toBe("Mystery quest");
    expect(translate("quests.dq_unknown.description")).toBe("quests.dq_unknown.description");
    // A known quest id uses the catalogue, not the default text.
    expect(translate("quests.dq_win3.title", undefined, "ignored")).toBe("Victoire x3");
  });
});
