import { describe, expect, it } from "vitest";

import en from "./locales/en.json";
import fr from "./locales/fr.json";
import de from "./locales/de.json";
import es from "./locales/es.json";
import zh from "./locales/zh.json";

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ""): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === "string") out[key] = v;
    else Object.assign(out, flatten(v, key));
  }
  return out;
}

const catalogues = {
  en: flatten(en as Tree),
  fr: flatten(fr as Tree),
  de: flatten(de as Tree),
  es: flatten(es as Tree),
  zh: flatten(zh as Tree),
};
const langs = ["en", "fr", "de", "es", "zh"] as const;
const translated = ["fr", "de", "es", "zh"] as const;
const EN = catalogues.en;

// Names that only assistive technology reads (progress bars, icon-only controls).
const ACCESSIBLE_NAMES = 1;
// Why the server refused a user name at registration: mixed scripts, or a look-alike of a taken name.
const REFUSED_NAME_TEXTS = 2;
// The player's hold on downloads: Cancel, speed and time left, the free-space face, the word when an install ends,
// and what is left of a download that resumes.
const DOWNLOAD_PANEL_TEXTS = 6;
// The download limit in Settings: its section, hint, label and the "off" choice.
const DOWNLOAD_SETTING_TEXTS = 4;
// How sizes and speeds are written: bytes and their binary multiples, and "per second".
const TRANSFER_UNIT_TEXTS = 5;
// Game files in Settings: the folder, Change… and Uninstall with their progress, results and every refusal.
const GAME_FOLDER_TEXTS = 26;

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

describe("catalogue shape", () => {
  it("English has 395 keys in 32 namespaces, the refused-name, download and game-folder texts besides, and the accessible names and transfer units in one more each", () => {
    expect(Object.keys(EN)).toHaveLength(
      395 +
        REFUSED_NAME_TEXTS +
        DOWNLOAD_PANEL_TEXTS +
        DOWNLOAD_SETTING_TEXTS +
        GAME_FOLDER_TEXTS +
        ACCESSIBLE_NAMES +
        TRANSFER_UNIT_TEXTS,
    );
    expect(Object.keys(en)).toHaveLength(34);
  });

  it("has the full number of keys in each namespace", () => {
    const expected: Record<string, number> = {
      nav: 7,
      common: 9,
      player: 2,
      login: 21 + REFUSED_NAME_TEXTS,
      forgot: 5,
      reset: 11,
      notifications: 9,
      settings: 35 + DOWNLOAD_SETTING_TEXTS + GAME_FOLDER_TEXTS,
      patcher: 7 + DOWNLOAD_PANEL_TEXTS,
      units: TRANSFER_UNIT_TEXTS,
      home: 14,
      play: 32,
      shop: 19,
      champions: 7,
      friends: 45,
      profile: 11,
      matchHistory: 6,
      profileEdit: 8,
      deleteAccount: 8,
      account: 10,
      match: 11,
      championSelect: 19,
      matchLoading: 6,
      matchRecap: 1,
      party: 25,
      partyChat: 5,
      chatdock: 5,
      credits: 9,
      onboarding: 15,
      quests: 6,
      chat: 18,
      icon: 7,
      a11y: ACCESSIBLE_NAMES,
      pageError: 2,
    };
    const actual: Record<string, number> = {};
    for (const key of Object.keys(EN)) {
      const ns = key.split(".")[0];
      actual[ns] = (actual[ns] ?? 0) + 1;
    }
    expect(actual).toEqual(expected);
    expect(Object.keys(en)).toEqual(Object.keys(expected));
  });

  it.each(translated)("%s has exactly the English key set", (lang) => {
    expect(Object.keys(catalogues[lang]).sort()).toEqual(Object.keys(EN).sort());
  });

  it.each(translated)("%s uses the same placeholders as English, key by key", (lang) => {
    const mismatches = Object.keys(EN).filter(
      (key) => placeholders(catalogues[lang][key]).join() !== placeholders(EN[key]).join(),
    );
    expect(mismatches).toEqual([]);
  });

  it.each(langs)("%s has no empty or blank text", (lang) => {
    const empty = Object.entries(catalogues[lang]).filter(([, v]) => v.trim() === "");
    expect(empty).toEqual([]);
  });

  it("has only the three plural keys, each with _one and _other in every language", () => {
    const pluralBases = ["notifications.friendRequestMsg", "notifications.ariaUnread", "championSelect.awaitingTeam"];
    for (const lang of langs) {
      const suffixed = Object.keys(catalogues[lang]).filter((k) => /_(zero|one|two|few|many|other)$/.test(k));
      expect(suffixed.sort()).toEqual(pluralBases.flatMap((b) => [`${b}_one`, `${b}_other`]).sort());
    }
  });

  it("Chinese _one texts equal the _other texts (Chinese has only the 'other' form)", () => {
    for (const base of ["notifications.friendRequestMsg", "notifications.ariaUnread", "championSelect.awaitingTeam"]) {
      expect(catalogues.zh[`${base}_one`]).toBe(catalogues.zh[`${base}_other`]);
    }
  });
});

describe("translations are real", () => {
  // Keys whose text may legitimately equal the English one: the onboarding glyphs (symbols, not
  // words) and loanwords or abbreviations that the language really uses.
  const glyphs = [
    "onboarding.welcome.glyph",
    "onboarding.play.glyph",
    "onboarding.shop.glyph",
    "onboarding.friends.glyph",
  ];
  // Byte units are international symbols; French writes octets, and Chinese its own word for a second.
  const byteUnits = ["units.bytes", "units.kilobytes", "units.megabytes", "units.gigabytes"];
  const perSecond = "units.perSecond";
  const allowedSameAsEnglish: Record<(typeof translated)[number], string[]> = {
    fr: [
      ...glyphs,
      perSecond,
      "nav.champions",
      "champions.title",
      "championSelect.champions",
      "shop.section.champion",
      "notifications.title",
      "settings.presetOptions.ultra",
      "settings.regionOptions.eu",
      "home.kda",
      "friends.reason.spam",
      "match.xp",
    ],
    de: [
      ...glyphs,
      ...byteUnits,
      perSecond,
      "nav.champions",
      "champions.title",
      "championSelect.champions",
      "shop.section.champion",
      "nav.shop",
      "shop.title",
      "shop.section.skin",
      "settings.audio",
      "settings.region",
      "profileEdit.region",
      "settings.presetOptions.ultra",
      "home.kda",
      "home.gold",
      "match.gold",
      "match.xp",
      "friends.online",
      "friends.offline",
      "friends.status.online",
      "friends.status.offline",
      "party.suggestionsHintOnline",
      "friends.reason.spam",
      "matchHistory.mode.normal",
      "matchLoading.rewardsFmt",
      "chat.title",
    ],
    es: [
      ...glyphs,
      ...byteUnits,
      perSecond,
      "settings.presetOptions.ultra",
      "home.kda",
      "friends.reason.spam",
      "matchHistory.mode.normal",
      "match.xp",
      "matchLoading.rewardsFmt",
      "chat.title",
    ],
    zh: [...glyphs, ...byteUnits, "home.kda"],
  };

  it.each(translated)("%s is not a copy of English", (lang) => {
    const same = Object.keys(EN).filter((key) => catalogues[lang][key] === EN[key]);
    expect(same.filter((key) => !allowedSameAsEnglish[lang].includes(key))).toEqual([]);
    expect(same.length).toBeLessThan(Object.keys(EN).length * 0.1);
  });

  it("Chinese texts are written in Chinese", () => {
    const latinOnly = Object.entries(catalogues.zh).filter(
      ([key, text]) => !/[\u4e00-\u9fff]/.test(text) && !allowedSameAsEnglish.zh.includes(key),
    );
    expect(latinOnly).toEqual([]);
  });
});

describe("telling rows", () => {
  const rows: Array<[string, string, string, string, string]> = [
    ["nav.home", "Accueil", "Start", "Inicio", "首页"],
    ["nav.play", "Jouer", "Spielen", "Jugar", "开始游戏"],
    ["nav.champions", "Champions", "Champions", "Campeones", "英雄"],
    ["nav.shop", "Boutique", "Shop", "Tienda", "商店"],
    ["nav.friends", "Amis", "Freunde", "Amigos", "好友"],
    ["nav.profile", "Profil", "Profil", "Perfil", "个人资料"],
    ["nav.settings", "Paramètres", "Einstellungen", "Ajustes", "设置"],
    ["play.findMatch", "Trouver une partie", "Partie finden", "Buscar partida", "寻找对局"],
    ["play.matchFound", "Partie trouvée", "Partie gefunden", "Partida encontrada", "已匹配"],
    [
      "championSelect.awaitingTeam_one",
      "En attente de {{count}} coéquipier…",
      "Warte auf {{count}} Mitspieler…",
      "Esperando a {{count}} aliado…",
      "等待 {{count}} 名队友…",
    ],
    [
      "championSelect.awaitingTeam_other",
      "En attente de {{count}} coéquipiers…",
      "Warte auf {{count}} Mitspieler…",
      "Esperando a {{count}} aliados…",
      "等待 {{count}} 名队友…",
    ],
    [
      "patcher.speedLine",
      "{{speed}} · encore {{time}}",
      "{{speed}} · noch {{time}}",
      "{{speed}} · quedan {{time}}",
      "{{speed}} · 剩余 {{time}}",
    ],
    ["settings.downloadLimit", "Limite de téléchargement", "Download-Limit", "Límite de descarga", "下载限速"],
    [
      "matchLoading.rewardsFmt",
      "{{lp}} LP · +{{gold}} O · +{{xp}} XP",
      "{{lp}} LP · +{{gold}} G · +{{xp}} XP",
      "{{lp}} LP · +{{gold}} G · +{{xp}} XP",
      "{{lp}} LP · +{{gold}} 金 · +{{xp}} XP",
    ],
  ];

  it.each(rows)("%s", (key, frText, deText, esText, zhText) => {
    expect(catalogues.fr[key]).toBe(frText);
    expect(catalogues.de[key]).toBe(deText);
    expect(catalogues.es[key]).toBe(esText);
    expect(catalogues.zh[key]).toBe(zhText);
  });

  it("keeps a sample of English texts exactly", () => {
    expect(EN["nav.play"]).toBe("Play");
    expect(EN["patcher.install"]).toBe("Install");
    expect(EN["settings.regionOptions.ap"]).toBe("Asia-Pacific");
    expect(EN["championSelect.awaitingTeam_one"]).toBe("Waiting for {{count}} teammate…");
    expect(EN["championSelect.awaitingTeam_other"]).toBe("Waiting for {{count}} teammates…");
    expect(EN["notifications.ariaUnread_one"]).toBe("Notifications, {{count}} unread");
    expect(EN["matchLoading.rewardsFmt"]).toBe("{{lp}} LP · +{{gold}} G · +{{xp}} XP");
    expect(EN["chat.youPrefix"]).toBe("You: ");
    expect(EN["onboarding.shop.glyph"]).toBe("✦");
    expect(EN["login.errorMismatch"]).toBe("Passwords don't match.");
    expect(EN["icon.ownedOf"]).toBe("{{owned}} of {{total}} owned");
    expect(EN["patcher.speedLine"]).toBe("{{speed}} · {{time}} left");
    expect(EN["settings.downloadLimit"]).toBe("Download limit");
  });

  it("described English texts carry their parameter", () => {
    expect(placeholders(EN["play.lobbyHint"])).toEqual(["seconds"]);
    expect(EN["friends.backendRequired"]).toMatch(/backend/i);
  });
});
