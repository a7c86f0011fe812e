// Sample content served by the mock backend, so that every screen has something to show without a server.
import type {
  Champion,
  CreditPack,
  DailyQuest,
  Friend,
  Match,
  MatchPlayer,
  NewsItem,
  ProfileIcon,
  ShopItem,
  SummonerSpell,
  User,
} from "./types";

/** Every account starts wearing this icon and owning these three. */
export const STARTER_ICON_ID = "pi_default";
export const STARTER_ICON_IDS = ["pi_default", "pi_rune", "pi_lozenge"];

export const DEMO_USER: User = {
  id: "usr_demo",
  username: "Wayfinder",
  avatarUrl: "",
  level: 12,
  xp: 640,
  xpToNext: 1000,
  currency: { soft: 2450, premium: 120 },
  rank: { tier: "gold", division: 2, lp: 45 },
  iconId: "pi_rune",
  ownedIconIds: [...STARTER_ICON_IDS, "pi_tide"],
  bio: "Builds walls first, asks questions later.",
  region: "eu",
  language: "en",
};

function daysAgo(days: number, hours = 0): string {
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
    excerpt: "Ranked resets, new rewards and a labyrinth that fights back. Here is everything that changes this season.",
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

export const FRIENDS: Friend[] = [
  { id: "usr_mira", username: "MiraVale", avatarUrl: "", status: "online", iconId: "pi_ember", isFavorite: true },
  {
    id: "usr_corvin",
    username: "Corvin",
    avatarUrl: "",
    status: "in_lobby",
    activity: "Picking a champion",
    iconId: "pi_lozenge",
  },
  { id: "usr_tessel", username: "Tessel", avatarUrl: "", status: "in_match", activity: "Ranked 3v3", iconId: "pi_thorn" },
  { id: "usr_quince", username: "Quince", avatarUrl: "", status: "away", iconId: "pi_moon" },
  { id: "usr_ashgrove", username: "Ashgrove", avatarUrl: "", status: "offline", iconId: "pi_default", isFavorite: true },
  { id: "usr_liss", username: "Liss", avatarUrl: "", status: "offline", iconId: "pi_rune" },
];

export const CHAMPIONS: Champion[] = [
  {
    id: "ch_ivywarden",
    name: "Ivywarden",
    role: "Controller",
    portraitUrl: "",
    abilities: [
      { key: "P", name: "Overgrowth", description: "Ivy spreads along nearby allied walls, slowing enemies who touch it." },
      { key: "Q", name: "Thorn Lash", description: "Whips a line of thorns that roots the first enemy hit." },
      { key: "E", name: "Living Wall", description: "Raises a wall of vines that heals allies standing beside it." },
      { key: "R", name: "Verdant Maze", description: "Overgrows a whole corridor, sealing its exits for a few seconds." },
    ],
    owned: true,
    masteryLevel: 3,
    masteryXp: 4200,
  },
  {
    id: "ch_mazebreaker",
    name: "Mazebreaker",
    role: "Vanguard",
    portraitUrl: "",
    abilities: [
      { key: "P", name: "Battering Ram", description: "Damage to walls is doubled after dashing." },
      { key: "Q", name: "Shoulder Charge", description: "Dashes forward, knocking back the first enemy and breaking walls." },
      { key: "E", name: "Stonehide", description: "Gains a shield that grows with every wall broken recently." },
      { key: "R", name: "Collapse", description: "Brings down every wall in a wide circle, stunning enemies beneath." },
    ],
    owned: false,
    masteryLevel: 0,
    masteryXp: 0,
  },
];

export const SUMMONER_SPELLS: SummonerSpell[] = [
  { id: "sp_wall_build", name: "Wall Build", icon: "▦", description: "Raise a short wall in front of you.", cooldownSec: 90 },
  { id: "sp_tracker", name: "Tracker", icon: "◎", description: "Reveal enemies around the next corner.", cooldownSec: 120 },
  { id: "sp_blink", name: "Blink", icon: "✧", description: "Teleport a short distance, even across a thin wall.", cooldownSec: 240 },
  { id: "sp_mend", name: "Mend", icon: "✚", description: "Restore health to yourself and the nearest ally.", cooldownSec: 180 },
  { id: "sp_barrier", name: "Barrier", icon: "⬡", description: "Absorb damage for a few seconds.", cooldownSec: 150 },
  { id: "sp_haste", name: "Haste", icon: "➤", description: "Move much faster while out of combat.", cooldownSec: 120 },
];

export const PROFILE_ICONS: ProfileIcon[] = [
  { id: "pi_default", name: "Wanderer", glyph: "◆", gradient: ["#2a303d", "#4a5162"], glow: "#8b91a0", fontSize: 20, ownedByDefault: true },
  { id: "pi_rune", name: "Rune", glyph: "※", gradient: ["#1f4338", "#2f7a62"], glow: "#9ff0d0", fontSize: 22, ownedByDefault: true },
  { id: "pi_lozenge", name: "Lozenge", glyph: "◊", gradient: ["#24365a", "#3d5f9e"], glow: "#a6c8ff", fontSize: 24, ownedByDefault: true },
  { id: "pi_tide", name: "Tide", glyph: "≈", gradient: ["#12344a", "#1f6f8f"], glow: "#7fd4f0", fontSize: 24, priceSoft: 600, pricePremium: 150 },
  { id: "pi_ember", name: "Ember", glyph: "✹", gradient: ["#5a2412", "#c2531f"], glow: "#ffb27a", fontSize: 22, priceSoft: 800 },
  { id: "pi_thorn", name: "Thorn", glyph: "✣", gradient: ["#23401c", "#4f8a3a"], glow: "#b6f08a", fontSize: 22, priceSoft: 1200 },
  { id: "pi_crown", name: "Crown", glyph: "♛", gradient: ["#5f4612", "#b48a22"], glow: "#f7d97c", fontSize: 22, pricePremium: 400 },
  { id: "pi_spiral", name: "Spiral", glyph: "@", gradient: ["#3a1a3e", "#6e3a78"], glow: "#d4a2ea", fontSize: 22, priceSoft: 500 },
  { id: "pi_star", name: "Lodestar", glyph: "★", gradient: ["#2d2a5a", "#5148a8"], glow: "#c8c2ff", fontSize: 22, priceSoft: 1000, pricePremium: 250 },
  { id: "pi_moon", name: "Waning Moon", glyph: "☾", gradient: ["#1b2233", "#39476b"], glow: "#dfe6ff", fontSize: 24, priceSoft: 700 },
  { id: "pi_bolt", name: "Stormcall", glyph: "ϟ", gradient: ["#3b3410", "#8c7a1c"], glow: "#fff07a", fontSize: 24, pricePremium: 300 },
  { id: "pi_eye", name: "Watcher", glyph: "◉", gradient: ["#4a1420", "#922d44"], glow: "#ff8fa8", fontSize: 22, priceSoft: 1500 },
];

export const SHOP_ITEMS: ShopItem[] = [
  {
    id: "si_thorn_blade",
    category: "weapon",
    name: "Thorn Blade",
    description: "A blade grown, not forged. Cosmetic trail of falling leaves.",
    imageUrl: "",
    priceSoft: 1800,
    originalPriceSoft: 2400,
    owned: false,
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
    owned: false,
  },
  {
    id: "si_architect_tome",
    category: "mastery",
    name: "Architect's Tome",
    description: "Doubles the mastery earned with one champion for a day.",
    imageUrl: "",
    priceSoft: 900,
    owned: false,
    badge: "new",
  },
  {
    id: "si_swift_boots",
    category: "stat_boost",
    name: "Swiftstep Charm",
    description: "Ten per cent more XP from every match for three days.",
    imageUrl: "",
    pricePremium: 120,
    owned: false,
  },
  {
    id: "si_mazebreaker",
    category: "champion",
    name: "Mazebreaker",
    description: "The Vanguard who goes through walls instead of around them.",
    imageUrl: "",
    priceSoft: 4500,
    pricePremium: 790,
    owned: false,
    featured: true,
    badge: "new",
  },
  {
    id: "si_ivywarden",
    category: "champion",
    name: "Ivywarden",
    description: "The Controller who turns the labyrinth into a garden.",
    imageUrl: "",
    priceSoft: 4500,
    pricePremium: 790,
    owned: true,
  },
  {
    id: "si_frost_ivy",
    category: "skin",
    name: "Frostbloom Ivywarden",
    description: "Winter vines that leave a trail of rime.",
    imageUrl: "",
    pricePremium: 975,
    originalPricePremium: 1350,
    owned: false,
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
    owned: false,
  },
];

export const DAILY_QUESTS: DailyQuest[] = [
  { id: "dq_win3", title: "Victory x3", description: "Win 3 ranked matches.", progress: 1, target: 3, rewardXp: 150, rewardSoft: 200 },
  {
    id: "dq_walls25",
    title: "Labyrinth Architect",
    description: "Build 25 walls across ranked matches.",
    progress: 12,
    target: 25,
    rewardXp: 100,
    rewardSoft: 150,
  },
  { id: "dq_kda", title: "Clean Sweep", description: "Finish a match with 0 deaths.", progress: 0, target: 1, rewardXp: 200, rewardSoft: 100 },
];

export const CREDIT_PACKS: CreditPack[] = [
  { id: "cp_starter", label: "Starter", premium: 500, priceCents: 499 },
  { id: "cp_adventurer", label: "Adventurer", premium: 1100, priceCents: 999 },
  { id: "cp_legend", label: "Legend", premium: 2400, priceCents: 1999 },
];

function player(
  userId: string,
  username: string,
  iconId: string,
  championId: string,
  [kills, deaths, assists]: [number, number, number],
  [damageDealt, damageTaken, healingDone, wallsBuilt, objectivesSecured, goldEarned]: number[],
  isMe = false,
): MatchPlayer {
  return {
    userId,
    username,
    iconId,
    championId,
    ...(isMe ? { isMe } : {}),
    kda: { kills, deaths, assists },
    stats: { damageDealt, damageTaken, healingDone, wallsBuilt, objectivesSecured, goldEarned },
  };
}

export const MATCHES: Match[] = [
  {
    id: "m_3",
    date: daysAgo(0, 2),
    outcome: "win",
    mode: "ranked",
    durationSec: 1394,
    championId: "ch_ivywarden",
    kda: { kills: 7, deaths: 2, assists: 11 },
    lpChange: 18,
    xpEarned: 240,
    goldEarned: 320,
    blueTeam: [
      player("usr_demo", "Wayfinder", "pi_rune", "ch_ivywarden", [7, 2, 11], [18400, 9100, 6200, 14, 3, 320], true),
      player("usr_mira", "MiraVale", "pi_ember", "ch_mazebreaker", [9, 4, 6], [22100, 15800, 0, 6, 2, 300]),
      player("usr_corvin", "Corvin", "pi_lozenge", "ch_ivywarden", [3, 3, 14], [9700, 11200, 8400, 9, 1, 280]),
    ],
    redTeam: [
      player("usr_gatekeeper", "GateKeeper", "pi_lozenge", "ch_mazebreaker", [5, 6, 4], [16900, 19800, 0, 4, 1, 210]),
      player("usr_labyrinthkid", "LabyrinthKid", "pi_lozenge", "ch_ivywarden", [2, 7, 6], [11300, 14100, 3900, 11, 0, 190]),
      player("usr_deadend", "DeadEnd", "pi_lozenge", "ch_mazebreaker", [2, 6, 3], [10200, 12700, 0, 3, 0, 180]),
    ],
  },
  {
    id: "m_2",
    date: daysAgo(1, 5),
    outcome: "loss",
    mode: "ranked",
    durationSec: 1502,
    championId: "ch_ivywarden",
    kda: { kills: 4, deaths: 6, assists: 8 },
    lpChange: -14,
    xpEarned: 160,
    goldEarned: 180,
    blueTeam: [
      player("usr_demo", "Wayfinder", "pi_rune", "ch_ivywarden", [4, 6, 8], [14200, 16800, 5100, 12, 1, 180], true),
      player("usr_tessel", "Tessel", "pi_thorn", "ch_mazebreaker", [6, 5, 4], [19600, 18200, 0, 5, 1, 190]),
      player("usr_filler_arc", "ArcLight", "pi_lozenge", "ch_ivywarden", [1, 7, 9], [7800, 13400, 7200, 10, 0, 160]),
    ],
    redTeam: [
      player("usr_thornwick", "Thornwick", "pi_thorn", "ch_mazebreaker", [10, 3, 5], [24800, 14900, 0, 7, 3, 330]),
      player("usr_hollow", "Hollowmere", "pi_moon", "ch_ivywarden", [5, 4, 12], [13600, 12100, 9800, 15, 2, 300]),
      player("usr_cinder", "Cinder", "pi_ember", "ch_mazebreaker", [3, 4, 7], [15100, 16300, 0, 4, 1, 290]),
    ],
  },
  {
    id: "m_1",
    date: daysAgo(2, 8),
    outcome: "win",
    durationSec: 1228,
    championId: "ch_ivywarden",
    kda: { kills: 5, deaths: 3, assists: 13 },
    lpChange: 0,
    xpEarned: 200,
    goldEarned: 260,
    blueTeam: [
      player("usr_demo", "Wayfinder", "pi_rune", "ch_ivywarden", [5, 3, 13], [15900, 10400, 7600, 16, 2, 260], true),
      player("usr_quince", "Quince", "pi_moon", "ch_mazebreaker", [8, 2, 7], [21400, 13600, 0, 5, 2, 280]),
      player("usr_liss", "Liss", "pi_rune", "ch_ivywarden", [4, 4, 10], [11800, 9900, 6100, 12, 1, 250]),
    ],
    redTeam: [
      player("usr_bramble", "Bramble", "pi_thorn", "ch_ivywarden", [4, 6, 5], [12900, 15200, 5400, 10, 1, 200]),
      player("usr_flint", "Flint", "pi_bolt", "ch_mazebreaker", [3, 7, 4], [14700, 17800, 0, 3, 0, 190]),
      player("usr_morrow", "Morrow", "pi_spiral", "ch_mazebreaker", [2, 4, 6], [10100, 13300, 0, 6, 0, 170]),
    ],
  },
];
