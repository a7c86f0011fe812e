// The game's content as this server serves it: the published content shared with the page, and what only this
// server adds. Server code takes its content from here so that it never misses an addition. Per-player fields
// (ownership, mastery, quest progress) are filled in per request.
import { CHAMPIONS as PUBLISHED_CHAMPIONS, type CatalogueChampion } from "@quillmere/common/content";

export {
  CREDIT_PACKS,
  DAILY_QUESTS,
  FILLER_ALLIES,
  FILLER_ENEMIES,
  MASTERY_THRESHOLDS,
  NEWS,
  PROFILE_ICONS,
  SHOP_ITEMS,
  STARTER_ICON_ID,
  STARTER_ICON_IDS,
  STARTING_SOFT_CURRENCY,
  SUMMONER_SPELLS,
} from "@quillmere/common/content";

export const STARTER_CHAMPION_IDS = ["ch_ivywarden"];

const LANTERNWISP: CatalogueChampion = {
  id: "ch_lanternwisp",
  name: "Lanternwisp",
  role: "Scout",
  portraitUrl: "",
  abilities: [
    { key: "P", name: "Glimmer", description: "Corridors lit by the wisp stay revealed for allies." },
    { key: "Q", name: "Flare", description: "Throws a light that blinds enemies caught in it." },
    { key: "E", name: "Drift", description: "Floats through one thin wall." },
    { key: "R", name: "Beacon", description: "Reveals every enemy in the labyrinth for a moment." },
  ],
};

export const CHAMPIONS: CatalogueChampion[] = [...PUBLISHED_CHAMPIONS, LANTERNWISP];

/** Matchmaking estimate per mode, in seconds. */
export const QUEUE_ESTIMATE_SEC = { ranked: 90, normal: 45, custom: 20 } as const;
