// The game's published content, the same for every player: the reference server serves it and the page's mock
// shows it. What belongs to one player (ownership, mastery, quest progress) is added by whoever answers for them.
import type { Champion, CreditPack, DailyQuest, NewsItem, ProfileIcon, ShopItem, SummonerSpell } from "./records.ts";

export type CatalogueChampion = Omit<Champion, "owned" | "masteryLevel" | "masteryXp">;
/** An item that grants a champion counts as owned by every player who owns that champion. */
export type CatalogueShopItem = Omit<ShopItem, "owned"> & { grantsChampionId?: string };
export type CatalogueQuest = Omit<DailyQuest, "progress">;

/** A new account starts with this much gold. */
export const STARTING_SOFT_CURRENCY = 500;

/** Mastery XP at which levels 0–7 begin. */
export const MASTERY_THRESHOLDS = [0, 500, 1500, 3500, 7000, 12_000, 20_000, 30_000];

/** Placeholder players who fill the teams of a simulated match, in the order they are needed. */
export const FILLER_ALLIES = ["ArcLight", "BarrowMaze"];
export const FILLER_ENEMIES = ["GateKeeper", "LabyrinthKid", "DeadEnd"];

/** An ISO time this long before the content was loaded: sample dates use it so that they always read as recent. */
export function daysAgo(days: number, hours = 0): string {
  return new Date(Date.now() - (days * 24 + hours) * 3_600_000).toISOString();
}

export const NEWS: NewsItem[] = [
  {
    id: "news_season",
    title: "Season of Thorns begins",
    category: "announcement",
    imageUrl: "",
    date: daysAgo(1),
    url: "https://quillmere.example/news/season-of-thorns",
    excerpt:
      "Ranked resets, new rewards and a labyrinth that fights back. Here is everything that changes this season.",
  },
  {
    id: "news_weekend",
    title: "Double XP weekend",
    category: "event",
    imageUrl: "",
    date: daysAgo(3),
    url: "https://quillmere.example/news/double-xp-weekend",
    excerpt: "From Friday to Sunday every match earns twice the experience. Bring your party.",
  },
  {
    id: "news_patch",
    title: "Patch 0.1.0 notes",
    category: "patch",
    imageUrl: "",
    date: daysAgo(6),
    url: "https://quillmere.example/news/patch-0-1-0",
    excerpt: "Wall Build cooldown lowered, Tracker reveals for longer, and the ivy no longer climbs enemy walls.",
  },
];

export const CHAMPIONS: CatalogueChampion[] = [
  {
    id: "ch_ivywarden",
    name: "Ivywarden",
    role: "Controller",
    portraitUrl: "",
    abilities: [
      {
        key: "P",
        name: "Overgrowth",
        description: "Ivy spreads along nearby allied walls, slowing enemies who touch it.",
      },
      { key: "Q", name: "Thorn Lash", description: "Whips a line of thorns that roots the first enemy hit." },
      { key: "E", name: "Living Wall", description: "Raises a wall of vines that heals allies standing beside it." },
      {
        key: "R",
        name: "Verdant Maze",
        description: "Overgrows a whole corridor, sealing its exits for a few seconds.",
      },
    ],
  },
  {
    id: "ch_mazebreaker",
    name: "Mazebreaker",
    role: "Vanguard",
    portraitUrl: "",
    abilities: [
      { key: "P", name: "Battering Ram", description: "Damage to walls is doubled after dashing." },
      {
        key: "Q",
        name: "Shoulder Charge",
        description: "Dashes forward, knocking back the first enemy and breaking walls.",
      },
      { key: "E", name: "Stonehide", description: "Gains a shield that grows with every wall broken recently." },
      { key: "R", name: "Collapse", description: "Brings down every wall in a wide circle, stunning enemies beneath." },
    ],
  },
];

export const SUMMONER_SPELLS: SummonerSpell[] = [
  {
    id: "sp_wall_build",
    name: "Wall Build",
    icon: "▦",
    description: "Raise a short wall in front of you.",
    cooldownSec: 90,
  },
  {
    id: "sp_tracker",
    name: "Tracker",
    icon: "◎",
    description: "Reveal enemies around the next corner.",
    cooldownSec: 120,
  },
  {
    id: "sp_blink",
    name: "Blink",
    icon: "✧",
    description: "Teleport a short distance, even across a thin wall.",
    cooldownSec: 240,
  },
  {
    id: "sp_mend",
    name: "Mend",
    icon: "✚",
    description: "Restore health to yourself and the nearest ally.",
    cooldownSec: 180,
  },
  { id: "sp_barrier", name: "Barrier", icon: "⬡", description: "Absorb damage for a few seconds.", cooldownSec: 150 },
  { id: "sp_haste", name: "Haste", icon: "➤", description: "Move much faster while out of combat.", cooldownSec: 120 },
];

export const PROFILE_ICONS: ProfileIcon[] = [
  {
    id: "pi_default",
    name: "Wanderer",
    glyph: "◆",
    gradient: ["#2a303d", "#4a5162"],
    glow: "#8b91a0",
    fontSize: 20,
    ownedByDefault: true,
  },
  {
    id: "pi_rune",
    name: "Rune",
    glyph: "※",
    gradient: ["#1f4338", "#2f7a62"],
    glow: "#9ff0d0",
    fontSize: 22,
    ownedByDefault: true,
  },
  {
    id: "pi_lozenge",
    name: "Lozenge",
    glyph: "◊",
    gradient: ["#24365a", "#3d5f9e"],
    glow: "#a6c8ff",
    fontSize: 24,
    ownedByDefault: true,
  },
  {
    id: "pi_tide",
    name: "Tide",
    glyph: "≈",
    gradient: ["#12344a", "#1f6f8f"],
    glow: "#7fd4f0",
    fontSize: 24,
    priceSoft: 600,
    pricePremium: 150,
  },
  {
    id: "pi_ember",
    name: "Ember",
    glyph: "✹",
    gradient: ["#5a2412", "#c2531f"],
    glow: "#ffb27a",
    fontSize: 22,
    priceSoft: 800,
  },
  {
    id: "pi_thorn",
    name: "Thorn",
    glyph: "✣",
    gradient: ["#23401c", "#4f8a3a"],
    glow: "#b6f08a",
    fontSize: 22,
    priceSoft: 1200,
  },
  {
    id: "pi_crown",
    name: "Crown",
    glyph: "♛",
    gradient: ["#5f4612", "#b48a22"],
    glow: "#f7d97c",
    fontSize: 22,
    pricePremium: 400,
  },
  {
    id: "pi_spiral",
    name: "Spiral",
    glyph: "@",
    gradient: ["#3a1a3e", "#6e3a78"],
    glow: "#d4a2ea",
    fontSize: 22,
    priceSoft: 500,
  },
  {
    id: "pi_star",
    name: "Lodestar",
    glyph: "★",
    gradient: ["#2d2a5a", "#5148a8"],
    glow: "#c8c2ff",
    fontSize: 22,
    priceSoft: 1000,
    pricePremium: 250,
  },
  {
    id: "pi_moon",
    name: "Waning Moon",
    glyph: "☾",
    gradient: ["#1b2233", "#39476b"],
    glow: "#dfe6ff",
    fontSize: 24,
    priceSoft: 700,
  },
  {
    id: "pi_bolt",
    name: "Stormcall",
    glyph: "ϟ",
    gradient: ["#3b3410", "#8c7a1c"],
    glow: "#fff07a",
    fontSize: 24,
    pricePremium: 300,
  },
  {
    id: "pi_eye",
    name: "Watcher",
    glyph: "◉",
    gradient: ["#4a1420", "#922d44"],
    glow: "#ff8fa8",
    fontSize: 22,
    priceSoft: 1500,
  },
];

/** New accounts own the icons owned by default and wear the first of them. */
export const STARTER_ICON_IDS = PROFILE_ICONS.filter((icon) => icon.ownedByDefault).map((icon) => icon.id);
export const STARTER_ICON_ID = STARTER_ICON_IDS[0];

export const SHOP_ITEMS: CatalogueShopItem[] = [
  {
    id: "si_thorn_blade",
    category: "weapon",
    name: "Thorn Blade",
    description: "A blade grown, not forged. Cosmetic trail of falling leaves.",
    imageUrl: "",
    priceSoft: 1800,
    originalPriceSoft: 2400,
    featured: true,
    badge: "sale",
  },
  {
    id: "si_mortar_kit",
    category: "consumable",
    name: "Mortar Kit",
    description: "Three quick wall repairs for your next match.",
    imageUrl: "",
    priceSoft: 150,
  },
  {
    id: "si_architect_tome",
    category: "mastery",
    name: "Architect's Tome",
    description: "Doubles the mastery earned with one champion for a day.",
    imageUrl: "",
    priceSoft: 900,
    badge: "new",
  },
  {
    id: "si_swift_boots",
    category: "stat_boost",
    name: "Swiftstep Charm",
    description: "Ten per cent more XP from every match for three days.",
    imageUrl: "",
    pricePremium: 120,
  },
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
  {
    id: "si_obsidian_breaker",
    category: "skin",
    name: "Obsidian Mazebreaker",
    description: "Volcanic armour that glows brighter with every wall broken.",
    imageUrl: "",
    pricePremium: 1350,
  },
];

export const DAILY_QUESTS: CatalogueQuest[] = [
  {
    id: "dq_win3",
    title: "Victory x3",
    description: "Win 3 ranked matches.",
    target: 3,
    rewardXp: 150,
    rewardSoft: 200,
  },
  {
    id: "dq_walls25",
    title: "Labyrinth Architect",
    description: "Build 25 walls across ranked matches.",
    target: 25,
    rewardXp: 100,
    rewardSoft: 150,
  },
  {
    id: "dq_kda",
    title: "Clean Sweep",
    description: "Finish a match with 0 deaths.",
    target: 1,
    rewardXp: 200,
    rewardSoft: 100,
  },
];

export const CREDIT_PACKS: CreditPack[] = [
  { id: "cp_starter", label: "Starter", premium: 500, priceCents: 499 },
  { id: "cp_adventurer", label: "Adventurer", premium: 1100, priceCents: 999 },
  { id: "cp_legend", label: "Legend", premium: 2400, priceCents: 1999 },
];
