// Records as the page reads them from the game backend. Field names are the wire names.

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

export interface MatchHistoryQuery {
  limit?: number;
  before?: string;
  outcome?: MatchOutcome;
  championId?: string;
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

/** Empty text clears a field. */
export interface ProfileChanges {
  bio: string;
  region: string;
  language: string;
}

/** A credit purchase is either credited at once (development backends) or continues on a checkout page. */
export type CreditPurchase = { kind: "credited"; user: User } | { kind: "checkout"; url: string };

/** Every operation the screens may ask of the game backend. */
export interface Backend {
  signIn(email: string, password: string): Promise<AuthResult>;
  register(email: string, username: string, password: string): Promise<AuthResult>;
  forgotPassword(email: string): Promise<void>;
  resetPassword(token: string, newPassword: string): Promise<void>;
  signOut(): Promise<void>;
  getCurrentUser(): Promise<User>;

  getNews(): Promise<NewsItem[]>;
  getProfileIcons(): Promise<ProfileIcon[]>;
  getChampions(): Promise<Champion[]>;
  getShop(): Promise<ShopItem[]>;
  getSummonerSpells(): Promise<SummonerSpell[]>;
  getDailyQuests(): Promise<DailyQuest[]>;
  getRecentMatches(): Promise<Match[]>;
  getMatchHistory(query: MatchHistoryQuery): Promise<MatchHistoryPage>;
  buyIcon(iconId: string, currency: IconCurrency): Promise<User>;
  equipIcon(iconId: string): Promise<User>;

  getFriends(): Promise<Friend[]>;
  getFriendRequests(): Promise<RequestLists<FriendRequest>>;
  sendFriendRequest(username: string): Promise<FriendRequest>;
  acceptFriendRequest(requestId: string): Promise<void>;
  rejectFriendRequest(requestId: string): Promise<void>;
  cancelFriendRequest(requestId: string): Promise<void>;
  removeFriend(friendId: string): Promise<void>;
  blockPlayer(playerId: string): Promise<void>;
  unblockPlayer(playerId: string): Promise<void>;
  getBlockedPlayers(): Promise<PlayerSummary[]>;
  reportPlayer(playerId: string, reason: string, details: string | null): Promise<void>;
  getPlayerProfile(playerId: string): Promise<PlayerProfile>;
  searchPlayers(text: string): Promise<PlayerSummary[]>;

  getParty(): Promise<ServerParty>;
  getPartyInvites(): Promise<RequestLists<PartyInvite>>;
  inviteToParty(username: string): Promise<void>;
  acceptPartyInvite(inviteId: string): Promise<void>;
  rejectPartyInvite(inviteId: string): Promise<void>;
  cancelPartyInvite(inviteId: string): Promise<void>;
  removePartyMember(userId: string): Promise<void>;
  leaveParty(): Promise<void>;
  rejoinParty(partyId: string): Promise<void>;
  getPartyMessages(): Promise<PartyMessage[]>;
  sendPartyMessage(body: string): Promise<PartyMessage>;

  getChatThreads(): Promise<ChatThread[]>;
  getChatMessages(userId: string): Promise<ChatMessage[]>;
  sendChatMessage(userId: string, body: string): Promise<ChatMessage>;
  markChatRead(userId: string): Promise<void>;

  finishMatch(mode?: MatchMode): Promise<MatchFinishResult>;
  /** Leaving champion select without locking in; answers the penalised user. */
  leaveChampionSelect(mode?: MatchMode): Promise<User>;
  /** Expected queue time in seconds. */
  getMatchmakingEstimate(mode: MatchMode): Promise<number>;
  /** Answers the queue handle. */
  startMatchmaking(mode: MatchMode): Promise<string>;
  cancelMatchmaking(handle: string): Promise<void>;

  changePassword(currentPassword: string, newPassword: string): Promise<void>;
  editProfile(changes: ProfileChanges): Promise<User>;
  deleteAccount(): Promise<void>;
  reportClientVersion(version: string): Promise<void>;

  getCreditPacks(): Promise<CreditPack[]>;
  buyCredits(packId: string): Promise<CreditPurchase>;
}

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
