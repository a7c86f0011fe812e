// Records exchanged between the page and the game backend. Field names are the wire names.

export type RankTier = "unranked" | "bronze" | "silver" | "gold" | "platinum" | "diamond" | "master";

export interface Rank {
  tier: RankTier;
  /** 1–4, shown as I–IV. */
  division: number;
  lp: number;
}

export interface Currency {
  soft: number;
  premium: number;
}

export interface User {
  id: string;
  username: string;
  avatarUrl: string;
  level: number;
  xp: number;
  xpToNext: number;
  currency: Currency;
  rank: Rank;
  iconId: string;
  ownedIconIds: string[];
  bio?: string;
  region?: string;
  language?: string;
}

export type Presence = "online" | "in_lobby" | "in_match" | "away" | "offline";

export interface Friend {
  id: string;
  username: string;
  avatarUrl: string;
  status: Presence;
  activity?: string;
  iconId: string;
  isFavorite?: boolean;
}

/** A player as search results and the blocked list name them. */
export interface PlayerSummary {
  id: string;
  username: string;
  iconId: string;
}

export interface FriendRequest {
  id: string;
  fromUser: PlayerSummary;
  toUser: PlayerSummary;
}

export interface RequestLists<T> {
  incoming: T[];
  outgoing: T[];
}

export interface PartyMember {
  userId: string;
  username: string;
  isLeader: boolean;
  iconId: string;
  level: number;
  clientVersion: string;
  online: boolean;
}

export interface ServerParty {
  id: string;
  maxSize: number;
  members: PartyMember[];
}

export interface PartyInvite {
  id: string;
  partyId: string;
  fromUser: { username: string; iconId: string };
  toUser: PlayerSummary;
}

export interface ChatMessage {
  id: string;
  fromId: string;
  toId: string;
  body: string;
  /** ISO time. */
  createdAt: string;
  /** ISO time; absent while unread. */
  readAt?: string;
}

export interface ChatThread {
  otherUser: { id: string; username: string };
  lastMessage: ChatMessage;
  unreadCount: number;
}

export interface PartyMessage {
  id: string;
  fromUser: { id: string; username: string };
  body: string;
  createdAt: string;
}

export type MatchOutcome = "win" | "loss";
export type MatchMode = "ranked" | "normal" | "custom";

export interface Kda {
  kills: number;
  deaths: number;
  assists: number;
}

export interface MatchPlayerStats {
  damageDealt: number;
  damageTaken: number;
  healingDone: number;
  wallsBuilt: number;
  objectivesSecured: number;
  goldEarned: number;
}

export interface MatchPlayer {
  userId: string;
  username: string;
  iconId: string;
  championId: string;
  isMe?: boolean;
  kda: Kda;
  stats: MatchPlayerStats;
}

export interface Match {
  id: string;
  /** ISO time. */
  date: string;
  outcome: MatchOutcome;
  /** Absent means a normal match. */
  mode?: MatchMode;
  durationSec: number;
  championId: string;
  kda: Kda;
  /** Signed. */
  lpChange: number;
  xpEarned: number;
  goldEarned: number;
  blueTeam: MatchPlayer[];
  redTeam: MatchPlayer[];
}

export interface MatchHistoryPage {
  items: Match[];
  /** Cursor for the next older page; absent on the last page. */
  nextBefore?: string;
}

export interface ChampionAbility {
  key: string;
  name: string;
  description: string;
}

export interface Champion {
  id: string;
  name: string;
  role: string;
  portraitUrl: string;
  abilities: ChampionAbility[];
  owned: boolean;
  masteryLevel: number;
  masteryXp: number;
}

export interface SummonerSpell {
  id: string;
  name: string;
  /** One glyph. */
  icon: string;
  description: string;
  cooldownSec: number;
}

export interface ProfileIcon {
  id: string;
  name: string;
  glyph: string;
  gradient: [string, string];
  glow: string;
  /** Glyph size in px when the icon is drawn 40px wide. */
  fontSize: number;
  ownedByDefault?: boolean;
  priceSoft?: number;
  pricePremium?: number;
}

export type ShopCategory = "weapon" | "consumable" | "mastery" | "stat_boost" | "champion" | "skin";
export type ShopBadge = "new" | "limited" | "sale";

export interface ShopItem {
  id: string;
  category: ShopCategory;
  name: string;
  description: string;
  imageUrl: string;
  priceSoft?: number;
  pricePremium?: number;
  originalPriceSoft?: number;
  originalPricePremium?: number;
  owned: boolean;
  featured?: boolean;
  badge?: ShopBadge;
}

export interface DailyQuest {
  id: string;
  title: string;
  description: string;
  progress: number;
  target: number;
  rewardXp: number;
  rewardSoft: number;
}

export type NewsCategory = "announcement" | "event" | "patch";

export interface NewsItem {
  id: string;
  title: string;
  category: NewsCategory;
  imageUrl: string;
  date: string;
  url: string;
  excerpt: string;
}

export interface CreditPack {
  id: string;
  label: string;
  /** Premium credits granted. */
  premium: number;
  priceCents: number;
}

export interface PlayerProfile {
  id: string;
  username: string;
  iconId: string;
  level: number;
  xp: number;
  xpToNext: number;
  status: Presence;
  rank: Rank;
  region?: string;
  bio?: string;
  /** "self", "friend"; anything else means a stranger. */
  relation?: string;
}

/** What the backend sends with a failed request. */
export interface ErrorBody {
  /** A code such as "unauthorized", "rate_limited", "conflict", "bad_request". */
  error: string;
  /** Text for people. */
  message: string;
}

export interface AuthResult {
  token: string;
  user: User;
}

export interface MatchFinishResult {
  user: User;
  match_result: Match;
}

export type IconCurrency = "soft" | "premium";

/** Push events of the realtime channel, by type, with the fields the screens read. */
export interface RealtimeEvents {
  chat_message: { type: "chat_message"; fromId: string; fromUsername: string; preview: string };
  chat_read: { type: "chat_read"; byId?: string };
  friend_request: { type: "friend_request"; fromUsername: string };
  friend_accepted: { type: "friend_accepted" };
  friend_removed: { type: "friend_removed"; otherId?: string };
  party_invite: { type: "party_invite"; fromUsername: string };
  party_update: { type: "party_update" };
  party_message: { type: "party_message"; fromUsername: string; preview: string };
}

export type RealtimeEventType = keyof RealtimeEvents;
