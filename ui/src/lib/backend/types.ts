// The page's view of the game backend: the operations its client and its mock both answer. The records they
// exchange are shared with the reference server and re-exported here, so that screens import from one place.
import type {
  AuthResult,
  Champion,
  ChatMessage,
  ChatThread,
  CreditPack,
  DailyQuest,
  Friend,
  FriendRequest,
  IconCurrency,
  Match,
  MatchFinishResult,
  MatchHistoryPage,
  MatchMode,
  MatchOutcome,
  NewsItem,
  PartyInvite,
  PartyMessage,
  PlayerProfile,
  PlayerSummary,
  ProfileIcon,
  RequestLists,
  ServerParty,
  ShopItem,
  SummonerSpell,
  User,
} from "@quillmere/common/records";

export type * from "@quillmere/common/records";

export interface MatchHistoryQuery {
  limit?: number;
  before?: string;
  outcome?: MatchOutcome;
  championId?: string;
}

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
