import {
  AuthResultSchema,
  ChampionSchema,
  ChatMessageSchema,
  ChatThreadSchema,
  CheckoutAnswerSchema,
  CreditPackSchema,
  DailyQuestSchema,
  FriendRequestSchema,
  FriendSchema,
  MatchFinishResultSchema,
  MatchHistoryPageSchema,
  MatchmakingEstimateSchema,
  NewsItemSchema,
  PartyInviteSchema,
  PartyMessageSchema,
  PlayerProfileSchema,
  PlayerSummarySchema,
  ProfileIconSchema,
  ServerPartySchema,
  ShopItemSchema,
  SummonerSpellSchema,
  UserAnswerSchema,
  UserSchema,
  requestListsSchema,
} from "@quillmere/common/records";
import * as v from "valibot";
import { InvalidAnswerError, REQUEST_TIMEOUT_MS, RequestError, RequestTimeoutError } from "./errors";
import { MockBackend } from "./MockBackend";
import { clearStoredSignIn, readStoredToken } from "./session";
import type {
  AuthResult,
  Backend,
  Champion,
  ChatMessage,
  ChatThread,
  CreditPack,
  CreditPurchase,
  DailyQuest,
  Friend,
  FriendRequest,
  IconCurrency,
  Match,
  MatchFinishResult,
  MatchHistoryPage,
  MatchHistoryQuery,
  MatchMode,
  NewsItem,
  PartyInvite,
  PartyMessage,
  PlayerProfile,
  PlayerSummary,
  ProfileChanges,
  ProfileIcon,
  RequestLists,
  ServerParty,
  ShopItem,
  SummonerSpell,
  User,
} from "./types";

/** Removes surrounding spaces and one trailing "/" so that paths can be appended as they are. */
export function normaliseBaseUrl(raw: string): string {
  const trimmed = raw.trim();
  return trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
}

// Every path parameter is encoded: ids reach us from addresses and from other players, and an id such as
// "../me" must never turn a request into one on another resource.
const segment = encodeURIComponent;

interface RequestOptions {
  body?: unknown;
  /** False for operations that are sent without the stored token. */
  auth?: boolean;
}

/** The game backend over HTTPS. Matchmaking start and cancel stay local: the backend has no queue. */
export class BackendClient implements Backend {
  private readonly baseUrl: string;
  private readonly reloadPage: () => void;
  private readonly localMatchmaking: Backend = new MockBackend();

  constructor(baseUrl: string, reloadPage: () => void = () => window.location.reload()) {
    this.baseUrl = normaliseBaseUrl(baseUrl);
    this.reloadPage = reloadPage;
  }

  /**
   * Sends one request and answers its body's text. The time limit covers the body too: a backend that sends the
   * headers and then stalls is cancelled like one that never answers.
   */
  private async request(method: string, path: string, options: RequestOptions = {}): Promise<string> {
    const auth = options.auth ?? true;
    const headers: Record<string, string> = {};
    const hasBody = options.body !== undefined;
    if (hasBody) headers["Content-Type"] = "application/json";
    const token = auth ? readStoredToken() : null;
    if (token !== null) headers.Authorization = `Bearer ${token}`;

    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
    let response: Response;
    let text: string;
    try {
      response = await fetch(this.baseUrl + path, {
        method,
        headers,
        body: hasBody ? JSON.stringify(options.body) : undefined,
        signal: controller.signal,
      });
      text = await response.text();
    } catch (error) {
      throw controller.signal.aborted ? new RequestTimeoutError(path) : error;
    } finally {
      clearTimeout(timer);
    }

    if (!response.ok) {
      const body = parseJsonOrUndefined(text);
      const sessionRejected = response.status === 401 || (response.status === 404 && path === "/me");
      if (auth && !path.startsWith("/auth/") && sessionRejected) this.dropSignIn();
      throw new RequestError(response.status, body);
    }
    return text;
  }

  /** Sends one request and reads its answer as the record `schema` describes, or fails with what was wrong. */
  private async requestRecord<S extends v.GenericSchema>(
    schema: S,
    method: string,
    path: string,
    options: RequestOptions = {},
  ): Promise<v.InferOutput<S>> {
    const text = await this.request(method, path, options);
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch {
      throw new InvalidAnswerError(path, "not JSON");
    }
    const parsed = v.safeParse(schema, value);
    if (!parsed.success) {
      const issue = parsed.issues[0];
      const where = v.getDotPath(issue);
      throw new InvalidAnswerError(path, where === null ? issue.message : `${where}: ${issue.message}`);
    }
    return parsed.output;
  }

  private dropSignIn(): void {
    clearStoredSignIn();
    if (!window.location.href.includes("/login")) this.reloadPage();
  }

  signIn(email: string, password: string): Promise<AuthResult> {
    return this.requestRecord(AuthResultSchema, "POST", "/auth/login", { auth: false, body: { email, password } });
  }

  register(email: string, username: string, password: string): Promise<AuthResult> {
    return this.requestRecord(AuthResultSchema, "POST", "/auth/register", {
      auth: false,
      body: { email, username, password },
    });
  }

  async forgotPassword(email: string): Promise<void> {
    await this.request("POST", "/auth/forgot-password", { auth: false, body: { email } });
  }

  async resetPassword(token: string, newPassword: string): Promise<void> {
    await this.request("POST", "/auth/reset-password", { auth: false, body: { token, new_password: newPassword } });
  }

  async signOut(): Promise<void> {
    // Nothing to tell the server: signing out is forgetting the stored token, which the sign-in service does.
  }

  getCurrentUser(): Promise<User> {
    return this.requestRecord(UserSchema, "GET", "/me");
  }

  getNews(): Promise<NewsItem[]> {
    return this.requestRecord(v.array(NewsItemSchema), "GET", "/news", { auth: false });
  }

  getProfileIcons(): Promise<ProfileIcon[]> {
    return this.requestRecord(v.array(ProfileIconSchema), "GET", "/icons", { auth: false });
  }

  getChampions(): Promise<Champion[]> {
    return this.requestRecord(v.array(ChampionSchema), "GET", "/champions", { auth: false });
  }

  getShop(): Promise<ShopItem[]> {
    return this.requestRecord(v.array(ShopItemSchema), "GET", "/shop", { auth: false });
  }

  getSummonerSpells(): Promise<SummonerSpell[]> {
    return this.requestRecord(v.array(SummonerSpellSchema), "GET", "/summoner-spells", { auth: false });
  }

  getDailyQuests(): Promise<DailyQuest[]> {
    return this.requestRecord(v.array(DailyQuestSchema), "GET", "/quests/daily", { auth: false });
  }

  async getRecentMatches(): Promise<Match[]> {
    const page = await this.requestRecord(MatchHistoryPageSchema, "GET", "/matches/history");
    return page.items;
  }

  getMatchHistory(query: MatchHistoryQuery): Promise<MatchHistoryPage> {
    const params = new URLSearchParams();
    for (const [name, value] of Object.entries(query)) {
      if (value !== undefined && value !== null && value !== "") params.set(name, String(value));
    }
    const search = params.toString();
    return this.requestRecord(
      MatchHistoryPageSchema,
      "GET",
      search === "" ? "/matches/history" : `/matches/history?${search}`,
    );
  }

  async buyIcon(iconId: string, currency: IconCurrency): Promise<User> {
    const answer = await this.requestRecord(UserAnswerSchema, "POST", "/icons/purchase", {
      body: { icon_id: iconId, currency },
    });
    return answer.user;
  }

  equipIcon(iconId: string): Promise<User> {
    return this.requestRecord(UserSchema, "POST", "/icons/equip", { body: { icon_id: iconId } });
  }

  getFriends(): Promise<Friend[]> {
    return this.requestRecord(v.array(FriendSchema), "GET", "/friends");
  }

  getFriendRequests(): Promise<RequestLists<FriendRequest>> {
    return this.requestRecord(requestListsSchema(FriendRequestSchema), "GET", "/friends/requests");
  }

  sendFriendRequest(username: string): Promise<FriendRequest> {
    return this.requestRecord(FriendRequestSchema, "POST", "/friends/requests", { body: { username } });
  }

  async acceptFriendRequest(requestId: string): Promise<void> {
    await this.request("POST", `/friends/requests/${segment(requestId)}/accept`);
  }

  async rejectFriendRequest(requestId: string): Promise<void> {
    await this.request("POST", `/friends/requests/${segment(requestId)}/reject`);
  }

  async cancelFriendRequest(requestId: string): Promise<void> {
    await this.request("DELETE", `/friends/requests/${segment(requestId)}`);
  }

  async removeFriend(friendId: string): Promise<void> {
    await this.request("DELETE", `/friends/${segment(friendId)}`);
  }

  async blockPlayer(playerId: string): Promise<void> {
    await this.request("POST", `/players/${segment(playerId)}/block`);
  }

  async unblockPlayer(playerId: string): Promise<void> {
    await this.request("DELETE", `/players/${segment(playerId)}/block`);
  }

  getBlockedPlayers(): Promise<PlayerSummary[]> {
    return this.requestRecord(v.array(PlayerSummarySchema), "GET", "/players/blocked");
  }

  async reportPlayer(playerId: string, reason: string, details: string | null): Promise<void> {
    await this.request("POST", `/players/${segment(playerId)}/report`, { body: { reason, details } });
  }

  getPlayerProfile(playerId: string): Promise<PlayerProfile> {
    return this.requestRecord(PlayerProfileSchema, "GET", `/players/${segment(playerId)}`);
  }

  searchPlayers(text: string): Promise<PlayerSummary[]> {
    return this.requestRecord(v.array(PlayerSummarySchema), "GET", `/players/search?q=${encodeURIComponent(text)}`);
  }

  getParty(): Promise<ServerParty> {
    return this.requestRecord(ServerPartySchema, "GET", "/party");
  }

  getPartyInvites(): Promise<RequestLists<PartyInvite>> {
    return this.requestRecord(requestListsSchema(PartyInviteSchema), "GET", "/party/invites");
  }

  async inviteToParty(username: string): Promise<void> {
    await this.request("POST", "/party/invite", { body: { username } });
  }

  async acceptPartyInvite(inviteId: string): Promise<void> {
    await this.request("POST", `/party/invites/${segment(inviteId)}/accept`);
  }

  async rejectPartyInvite(inviteId: string): Promise<void> {
    await this.request("POST", `/party/invites/${segment(inviteId)}/reject`);
  }

  async cancelPartyInvite(inviteId: string): Promise<void> {
    await this.request("DELETE", `/party/invites/${segment(inviteId)}`);
  }

  async removePartyMember(userId: string): Promise<void> {
    await this.request("DELETE", `/party/members/${segment(userId)}`);
  }

  async leaveParty(): Promise<void> {
    await this.request("DELETE", "/party");
  }

  async rejoinParty(partyId: string): Promise<void> {
    await this.request("POST", `/party/${segment(partyId)}/rejoin`);
  }

  getPartyMessages(): Promise<PartyMessage[]> {
    return this.requestRecord(v.array(PartyMessageSchema), "GET", "/party/messages");
  }

  sendPartyMessage(body: string): Promise<PartyMessage> {
    return this.requestRecord(PartyMessageSchema, "POST", "/party/messages", { body: { body } });
  }

  getChatThreads(): Promise<ChatThread[]> {
    return this.requestRecord(v.array(ChatThreadSchema), "GET", "/messages/threads");
  }

  getChatMessages(userId: string): Promise<ChatMessage[]> {
    return this.requestRecord(v.array(ChatMessageSchema), "GET", `/messages/${segment(userId)}`);
  }

  sendChatMessage(userId: string, body: string): Promise<ChatMessage> {
    return this.requestRecord(ChatMessageSchema, "POST", `/messages/${segment(userId)}`, { body: { body } });
  }

  async markChatRead(userId: string): Promise<void> {
    await this.request("POST", `/messages/${segment(userId)}/read`);
  }

  finishMatch(mode: MatchMode = "normal"): Promise<MatchFinishResult> {
    return this.requestRecord(MatchFinishResultSchema, "POST", "/matches/finish", { body: { mode } });
  }

  async leaveChampionSelect(mode: MatchMode = "normal"): Promise<User> {
    const answer = await this.requestRecord(UserAnswerSchema, "POST", "/matches/dodge", { body: { mode } });
    return answer.user;
  }

  async getMatchmakingEstimate(mode: MatchMode): Promise<number> {
    const answer = await this.requestRecord(
      MatchmakingEstimateSchema,
      "GET",
      `/matchmaking/estimate?mode=${encodeURIComponent(mode)}`,
    );
    return answer.estimatedSec;
  }

  startMatchmaking(mode: MatchMode): Promise<string> {
    return this.localMatchmaking.startMatchmaking(mode);
  }

  cancelMatchmaking(handle: string): Promise<void> {
    return this.localMatchmaking.cancelMatchmaking(handle);
  }

  async changePassword(currentPassword: string, newPassword: string): Promise<void> {
    await this.request("POST", "/me/password", {
      body: { current_password: currentPassword, new_password: newPassword },
    });
  }

  editProfile(changes: ProfileChanges): Promise<User> {
    return this.requestRecord(UserSchema, "PATCH", "/me", { body: changes });
  }

  async deleteAccount(): Promise<void> {
    await this.request("DELETE", "/me");
  }

  async reportClientVersion(version: string): Promise<void> {
    await this.request("POST", "/me/client-version", { body: { version } });
  }

  getCreditPacks(): Promise<CreditPack[]> {
    return this.requestRecord(v.array(CreditPackSchema), "GET", "/payments/packs", { auth: false });
  }

  async buyCredits(packId: string): Promise<CreditPurchase> {
    const answer = await this.requestRecord(CheckoutAnswerSchema, "POST", "/payments/checkout", { body: { packId } });
    if (answer.devMode === true && answer.user) return { kind: "credited", user: answer.user };
    // An address that is not a web page reads as none, so a "javascript:" checkout is refused here.
    if (answer.url) return { kind: "checkout", url: answer.url };
    throw new Error("checkout response missing both url and devMode");
  }
}

function parseJsonOrUndefined(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
