import { beforeAll, describe, expect, it } from "vitest";

import { i18n } from ".";

beforeAll(() => {
  expect(i18n.isInitialized).toBe(true);
});

// [language, count, expected form]
const table: Array<["en" | "fr" | "de" | "es" | "zh", number, "one" | "other"]> = [
  ["en", 0, "other"],
  ["en", 1, "one"],
  ["en", 2, "other"],
  ["en", 5, "other"],
  ["de", 0, "other"],
  ["de", 1, "one"],
  ["de", 2, "other"],
  ["es", 0, "other"],
  ["es", 1, "one"],
  ["es", 2, "other"],
  ["es", 1_000_000, "other"],
  ["fr", 0, "one"],
  ["fr", 1, "one"],
  ["fr", 2, "other"],
  ["fr", 5, "other"],
  ["fr", 1_000_000, "other"],
  ["zh", 0, "other"],
  ["zh", 1, "other"],
  ["zh", 2, "other"],
];

describe("plural form per language", () => {
  it.each(table)("%s with count %d takes the _%s text", (lng, count, form) => {
    for (const key of [
      "championSelect.awaitingTeam",
      "notifications.friendRequestMsg",
      "notifications.ariaUnread",
    ] as const) {
      const expected = i18n.t(`${key}_${form}` as never, { lng, count });
      expect(i18n.t(key, { lng, count })).toBe(expected);
    }
  });

  it("reads the awaitingTeam plural forms", () => {
    expect(i18n.t("championSelect.awaitingTeam", { lng: "en", count: 1 })).toBe("Waiting for 1 teammate…");
    expect(i18n.t("championSelect.awaitingTeam", { lng: "en", count: 2 })).toBe("Waiting for 2 teammates…");
    expect(i18n.t("championSelect.awaitingTeam", { lng: "fr", count: 0 })).toBe("En attente de 0 coéquipier…");
    expect(i18n.t("championSelect.awaitingTeam", { lng: "fr", count: 2 })).toBe("En attente de 2 coéquipiers…");
    expect(i18n.t("championSelect.awaitingTeam", { lng: "es", count: 1 })).toBe("Esperando a 1 aliado…");
    expect(i18n.t("championSelect.awaitingTeam", { lng: "zh", count: 1 })).toBe("等待 1 名队友…");
    // French never falls back to English for large counts ("many" reads as "other").
    expect(i18n.t("notifications.friendRequestMsg", { lng: "fr", count: 1_000_000 })).toBe(
      "1000000 nouvelles demandes d'ami.",
    );
  });

  it("a count on a key without plural forms uses the key itself", () => {
    expect(i18n.t("friends.online", { lng: "de", count: 3 })).toBe("Online — 3");
    expect(i18n.t("play.waitingFor", { lng: "fr", count: 2 })).toBe("En attente de 2…");
  });
});
