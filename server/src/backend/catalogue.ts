// The game's published content. Per-player fields (ownership, mastery, quest progress) are filled in per request.
import type {
  Champion,
  CreditPack,
  DailyQuest,
  NewsItem,
  ProfileIcon,
  ShopItem,
  SummonerSpell,
} from "../../../ui/src/lib/backend/types.ts";

/** New accounts wear the first of these and own all of them. */
export const STARTER_ICON_IDS = ["pi_default", "pi_rune", "pi_lozenge"];
export const STARTER_CHAMPION_IDS = ["ch_ivywarden"];
export const STARTING_SOFT_CURRENCY = 500;

/** Mastery XP at which levels 0–7 begin. */
export const MASTERY_THRESHOLDS = [0, 500, 1500, 3500, 7000, 12_000, 20_000, 30_000];

export const NEWS: NewsItem[] = [
  {
    id: "news_season_thorns",
    title: "Season of Thorns begins",
    category: "announcement",
    imageUrl: "",
    date: "2025-06-02T09:00:00.000Z",
    url: "https://quillmere.example/news/season-of-thorns",
    excerpt: "Ranked resets, new icons and a labyrinth that grows back faster than you can cut it.",
  },
  {
    id: "news_double_xp",
    title: "Double XP weekend",
    category: "event",
    imageUrl: "",
    date: "2025-05-30T16:00:00.000Z",
    url: "https://quillmere.example/news/double-xp",
    excerpt: "Friday to Sunday, every match earns twice the experience. Bring two friends.",
  },
  {
    id: "news_patch_1_0",
    title: "Patch 1.0 notes",
    category: "patch",
    imageUrl: "",
    date: "2025-05-27T08:00:00.000Z",
    url: "https://quillmere.example/news/patch-1-0",
    excerpt: "Wall Build comes back sooner, Tracker sees further, and ivy stops climbing enemy walls.",
  },
];

export const CHAMPIONS: Omit<Champion, "owned" | "masteryLevel" | "masteryXp">[] = [
  {
    id: "ch_ivywarden",
    name: "Ivywarden",
    role: "Controller",
    portraitUrl: "",
    abilities: [
      { key: "P", name: "Overgrowth", description: "Ivy creeps along allied walls and slows enemies who brush it." },
      { key: "Q", name: "Thorn Lash", description: "A line of thorns that roots the first enemy it reaches." },
      { key: "E", name: "Living Wall", description: "Raises vines that heal allies standing beside them." },
      { key: "R", name: "Verdant Maze", description: "Overgrows a corridor and seals its exits for a few seconds." },
    ],
  },
  {
    id: "ch_mazebreaker",
    name: "Mazebreaker",
    role: "Vanguard",
    portraitUrl: "",
    abilities: [
      { key: "P", name: "Battering Ram", description: "Walls take double damage right after a dash." },
      { key: "Q", name: "Shoulder Charge", description: "Dashes ahead, knocking back the first enemy and breaking walls." },
      { key: "E", name: "Stonehide", description: "A shield that grows with every wall broken recently." },
      { key: "R", name: "Collapse", description: "Brings down every wall in a wide circle, stunning those beneath." },
    ],
  },
  {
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
  },
];

export const SUMMONER_SPELLS: SummonerSpell[] = [
  { id: "sp_wall_build", name: "Wall Build", icon: "▦", description: "Raise a short wall in front of you.", cooldownSec: 90 },
  { id: "sp_tracker", name: "Tracker", icon: "◎", description: "Reveal enemies behind the next corner.", cooldownSec: 120 },
  { id: "sp_blink", name: "Blink", icon: "✧", description: "Teleport a short way, even through a thin wall.", cooldownSec: 240 },
  { id: "sp_mend", name: "Mend", icon: "✚", description: "Heal yourself and the nearest ally.", cooldownSec: 180 },
  { id: "sp_barrier", name: "Barrier", icon: "⬡", description: "Absorb damage for a few seconds.", cooldownSec: 150 },
  { id: "sp_haste", name: "Haste", icon: "➤", description: "Move much faster while out of combat.", cooldownSec: 120 },
];

export const PROFILE_ICONS: ProfileIcon[] = [
  { id: "pi_default", name: "Wanderer", glyph: "◆", gradient: ["#2a303d", "#4a5162"], glow: "#8b91a0", fontSize: 20, ownedByDefault: true },
  { id: "pi_rune", name: "Rune", glyph: "※", gradient: ["#1f4338", "#2f7a62"], glow: "#9ff0d0", fontSize: 22, ownedByDefault: true },
  { id: "pi_lozenge", name: "Lozenge", glyph: "◊", gradient: ["#24365a", "#3d5f9e"], glow: "#a6c8ff", fontSize: 24, ownedByDefault: true },
  { id: "pi_spiral", name: "Spiral", glyph: "@", gradient: ["#3a1a3e", "#6e3a78"], glow: "#d4a2ea", fontSize: 22, priceSoft: 450 },
  { id: "pi_tide", name: "Tide", glyph: "≈", gradient: ["#12344a", "#1f6f8f"], glow: "#7fd4f0", fontSize: 24, priceSoft: 600, pricePremium: 150 },
  { id: "pi_ember", name: "Ember", glyph: "✹", gradient: ["#5a2412", "#c2531f"], glow: "#ffb27a", fontSize: 22, priceSoft: 800 },
  { id: "pi_thorn", name: "Thorn", glyph: "✣", gradient: ["#23401c", "#4f8a3a"], glow: "#b6f08a", fontSize: 22, priceSoft: 1200 },
  { id: "pi_crown", name: "Crown", glyph: "♛", gradient: ["#5f4612", "#b48a22"], glow: "#f7d97c", fontSize: 22, pricePremium: 400 },
  { id: "pi_moon", name: "Waning Moon", glyph: "☾", gradient: ["#1b2233", "#39476b"], glow: "#dfe6ff", fontSize: 24, priceSoft: 700 },
  { id: "pi_bolt", name: "Stormcall", glyph: "ϟ", gradient: ["#3b3410", "#8c7a1c"], glow: "#fff07a", fontSize: 24, pricePremium: 300 },
];

/** Shop items; those that grant a champion are owned by players who have it. */
export const SHOP_ITEMS: (Omit<ShopItem, "owned"> & { grantsChampionId?: string })[] = [
  {
    id: "si_thorn_blade",
    category: "weapon",
    name: "Thorn Blade",
    description: "A blade grown, not forged, with a trail of falling leaves.",
    imageUrl: "",
    priceSoft: 1800,
    originalPriceSoft: 2400,
    featured: true,
    badge: "sale",
  },
  { id: "si_mortar_kit", category: "consumable", name: "Mortar Kit", description: "Three quick wall repairs for your next match.", imageUrl: "", priceSoft: 150 },
  { id: "si_architect_tome", category: "mastery", name: "Architect's Tome", description: "Double mastery with one champion for a day.", imageUrl: "", priceSoft: 900, badge: "new" },
  { id: "si_swift_charm", category: "stat_boost", name: "Swiftstep Charm", description: "Ten per cent more XP for three days.", imageUrl: "", pricePremium: 120 },
  {
    id: "si_mazebreaker",
    category: "champion",
    name: "Mazebreaker",
    description: "The Vanguard who goes through walls instead of around them.",
    imageUrl: "",
    priceSoft: 4500,
    pricePremium: 790,
    featured: true,
    badge: "new",
    grantsChampionId: "ch_mazebreaker",
  },
  {
    id: "si_ivywarden",
    category: "champion",
    name: "Ivywarden",
    description: "The Controller who turns the labyrinth into a garden.",
    imageUrl: "",
    priceSoft: 4500,
    pricePremium: 790,
    grantsChampionId: "ch_ivywarden",
  },
  {
    id: "si_frost_ivy",
    category: "skin",
    name: "Frostbloom Ivywarden",
    description: "Winter vines that leave a trail of rime.",
    imageUrl: "",
    pricePremium: 975,
    originalPricePremium: 1350,
    featured: true,
    badge: "limited",
  },
];

/** Daily quests; progress is counted from the player's matches of the current day (UTC). */
export const DAILY_QUESTS: Omit<DailyQuest, "progress">[] = [
  { id: "dq_win3", title: "Victory x3", description: "Win 3 ranked matches.", target: 3, rewardXp: 150, rewardSoft: 200 },
  { id: "dq_walls25", title: "Labyrinth Architect", description: "Build 25 walls across ranked matches.", target: 25, rewardXp: 100, rewardSoft: 150 },
  { id: "dq_kda", title: "Clean Sweep", description: "Finish a match with 0 deaths.", target: 1, rewardXp: 200, rewardSoft: 100 },
];

export const CREDIT_PACKS: CreditPack[] = [
  { id: "cp_starter", label: "Starter", premium: 500, priceCents: 499 },
  { id: "cp_adventurer", label: "Adventurer", premium: 1100, priceCents: 999 },
  { id: "cp_legend", label: "Legend", premium: 2400, priceCents: 1999 },
];

/** Matchmaking estimate per mode, in seconds. */
export const QUEUE_ESTIMATE_SEC = { ranked: 90, normal: 45, custom: 20 } as const;

/** Placeholder players who fill the teams of a simulated match. */
export const FILLER_ALLIES = ["ArcLight", "BarrowMaze"];
export const FILLER_ENEMIES = ["GateKeeper", "LabyrinthKid", "DeadEnd"];
