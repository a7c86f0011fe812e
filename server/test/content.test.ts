import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  CHAMPIONS,
  CREDIT_PACKS,
  DAILY_QUESTS,
  NEWS,
  PROFILE_ICONS,
  SHOP_ITEMS,
  STARTER_CHAMPION_IDS,
  SUMMONER_SPELLS,
} from "../src/backend/catalogue.ts";

// The content is edited by hand in two files (the shared one and this server's additions); a slip there would
// not fail any request, it would only make something unbuyable or never owned.
describe("published content", () => {
  test("ids are unique within each list", () => {
    const lists: [string, { id: string }[]][] = [
      ["news", NEWS],
      ["champions", CHAMPIONS],
      ["summoner spells", SUMMONER_SPELLS],
      ["profile icons", PROFILE_ICONS],
      ["shop items", SHOP_ITEMS],
      ["daily quests", DAILY_QUESTS],
      ["credit packs", CREDIT_PACKS],
    ];
    for (const [name, list] of lists) {
      const ids = list.map((entry) => entry.id);
      assert.deepEqual(ids, [...new Set(ids)], name);
    }
  });

  test("the champions a new account owns and those the shop grants are published", () => {
    const championIds = new Set(CHAMPIONS.map((champion) => champion.id));
    const granted = SHOP_ITEMS.flatMap((item) => (item.grantsChampionId === undefined ? [] : [item.grantsChampionId]));
    assert.ok(granted.length > 0);
    for (const id of [...granted, ...STARTER_CHAMPION_IDS]) assert.ok(championIds.has(id), id);
  });

  test("every icon a new account lacks, and every shop item, has a price", () => {
    const unpriced = [...PROFILE_ICONS.filter((icon) => !icon.ownedByDefault), ...SHOP_ITEMS].filter(
      (entry) => entry.priceSoft === undefined && entry.pricePremium === undefined,
    );
    assert.deepEqual(
      unpriced.map((entry) => entry.id),
      [],
    );
  });
});
