// What the mock serves: the published content, and the demo player's side of it (their account, friends and
// matches, and which champions and quests they have).
import {
  CHAMPIONS as CATALOGUE_CHAMPIONS,
  DAILY_QUESTS as CATALOGUE_QUESTS,
  SHOP_ITEMS as CATALOGUE_SHOP_ITEMS,
  STARTER_ICON_IDS,
  daysAgo,
} from "@quillmere/common/content";
import type { Champion, DailyQuest, Friend, Match, MatchPlayer, ShopItem, User } from "./types";

export {
  CREDIT_PACKS,
  NEWS,
  PROFILE_ICONS,
  STARTER_ICON_ID,
  STARTER_ICON_IDS,
  SUMMONER_SPELLS,
} from "@quillmere/common/content";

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
  {
    id: "usr_tessel",
    username: "Tessel",
    avatarUrl: "",
    status: "in_match",
    activity: "Ranked 3v3",
    iconId: "pi_thorn",
  },
  { id: "usr_quince", username: "Quince", avatarUrl: "", status: "away", iconId: "pi_moon" },
  {
    id: "usr_ashgrove",
    username: "Ashgrove",
    avatarUrl: "",
    status: "offline",
    iconId: "pi_default",
    isFavorite: true,
  },
  { id: "usr_liss", username: "Liss", avatarUrl: "", status: "offline", iconId: "pi_rune" },
];

const NOT_OWNED = { owned: false, masteryLevel: 0, masteryXp: 0 };
const DEMO_CHAMPIONS: Record<string, Pick<Champion, "owned" | "masteryLevel" | "masteryXp">> = {
  ch_ivywarden: { owned: true, masteryLevel: 3, masteryXp: 4200 },
};

const DEMO_QUEST_PROGRESS: Record<string, number> = { dq_win3: 1, dq_walls25: 12, dq_kda: 0 };

export const CHAMPIONS: Champion[] = CATALOGUE_CHAMPIONS.map((champion) => ({
  ...champion,
  ...(DEMO_CHAMPIONS[champion.id] ?? NOT_OWNED),
}));

export const SHOP_ITEMS: ShopItem[] = CATALOGUE_SHOP_ITEMS.map(({ grantsChampionId, ...item }) => ({
  ...item,
  owned: CHAMPIONS.some((champion) => champion.owned && champion.id === grantsChampionId),
}));

export const DAILY_QUESTS: DailyQuest[] = CATALOGUE_QUESTS.map((quest) => ({
  ...quest,
  progress: DEMO_QUEST_PROGRESS[quest.id] ?? 0,
}));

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
      player(
        "usr_labyrinthkid",
        "LabyrinthKid",
        "pi_lozenge",
        "ch_ivywarden",
        [2, 7, 6],
        [11300, 14100, 3900, 11, 0, 190],
      ),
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
