import { RequestError } from "./errors";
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

  private async request<T>(method: string, path: string, options: RequestOptions = {}): Promise<T> {
    const auth = options.auth ?? true;
    const headers: Record<string, string> = {};
    const hasBody = options.body !== undefined;
    if (hasBody) headers["Content-Type"] = "application/json";
    const token = auth ? readStoredToken() : null;
    if (token !== null) headers.Authorization = `Bearer ${token}`;

    const response = await fetch(this.baseUrl + path, {
      method,
      headers,
      body: hasBody ? JSON.stringify(options.body) : undefined,
    });
    const text = await response.text();

    if (!response.ok) {
      const body = parseJsonOrUndefined(text);
      const sessionRejected = response.status === 401 || (response.status === 404 && path === "/me");
      if (auth && !path.startsWith("/auth/") && sessionRejected) this.dropSignIn();
      throw new RequestError(response.status, body);
    }
    // Operations that answer nothing may come back as 204 or with an empty body.
    return (text === "" ? undefined : JSON.parse(text)) as T;
  }

  private dropSignIn(): void {
    clearStoredSignIn();
    if (!window.location.href.includes("/login")) this.reloadPage();
  }

  signIn(email: string, password: string): Promise<AuthResult> {
    return this.request("POST", "/auth/login", { auth: false, body: { email, password } });
  }

  register(email: string, username: string, password: string): Promise<AuthResult> {
    return this.request("POST", "/auth/register", { auth: false, body: { email, username, password } });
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
    return this.request("GET", "/me");
  }

  getNews(): Promise<NewsItem[]> {
    return this.request("GET", "/news", { auth: false });
  }

  getProfileIcons(): Promise<ProfileIcon[]> {
    return this.request("GET", "/icons", { auth: false });
  }

  getChampions(): Promise<Champion[]> {
    return this.request("GET", "/champions", { auth: false });
  }

  getShop(): Promise<ShopItem[]> {
    return this.request("GET", "/shop", { auth: false });
  }

  getSummonerSpells(): Promise<SummonerSpell[]> {
    return this.request("GET", "/summoner-spells", { auth: false });
  }

  getDailyQuests(): Promise<DailyQuest[]> {
    return this.request("GET", "/quests/daily", { auth: false });
  }

  async getRecentMatches(): Promise<Match[]> {
    const page = await this.request<MatchHistoryPage>("GET", "/matches/history");
    return page.items;
  }

  getMatchHistory(query: MatchHistoryQuery): Promise<MatchHistoryPage> {
    const params = new URLSearchParams();
    for (const [name, value] of Object.entries(query)) {
      if (value !== undefined && value !== null && value !== "") params.set(name, String(value));
    }
    const search = params.toString();
    return this.request("GET", search === "" ? "/matches/history" : `/matches/history?${search}`);
  }

  async buyIcon(iconId: string, currency: IconCurrency): Promise<User> {
    const answer = await this.request<{ user: User }>("POST", "/icons/purchase", {
      body: { icon_id: iconId, currency },
    });
    return answer.user;
  }

  equipIcon(iconId: string): Promise<User> {
    return this.request("POST", "/icons/equip", { body: { icon_id: iconId } });
  }

  getFriends(): Promise<Friend[]> {
    return this.request("GET", "/friends");
  }

  getFriendRequests(): Promise<RequestLists<FriendRequest>> {
    return this.request("GET", "/friends/requests");
  }

  sendFriendRequest(username: string): Promise<FriendRequest> {
    return this.request("POST", "/friends/requests", { body: { username } });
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
    return this.request("GET", "/players/blocked");
  }

  async reportPlayer(playerId: string, reason: string, details: string | null): Promise<void> {
    await this.request("POST", `/players/${segment(playerId)}/report`, { body: { reason, details } });
  }

  getPlayerProfile(playerId: string): Promise<PlayerProfile> {
    return this.request("GET", `/players/${segment(playerId)}`);
  }

  searchPlayers(text: string): Promise<PlayerSummary[]> {
    return this.request("GET", `/players/search?q=${encodeURIComponent(text)}`);
  }

  getParty(): Promise<ServerParty> {
    return this.request("GET", "/party");
  }

  getPartyInvites(): Promise<RequestLists<PartyInvite>> {
    return this.request("GET", "/party/invites");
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
    return this.request("GET", "/party/messages");
  }

  sendPartyMessage(body: string): Promise<PartyMessage> {
    return this.request("POST", "/party/messages", { body: { body } });
  }

  getChatThreads(): Promise<ChatThread[]> {
    return this.request("GET", "/messages/threads");
  }

  getChatMessages(userId: string): Promise<ChatMessage[]> {
    return this.request("GET", `/messages/${segment(userId)}`);
  }

  sendChatMessage(userId: string, body: string): Promise<ChatMessage> {
    return this.request("POST", `/messages/${segment(userId)}`, { body: { body } });
  }

  async markChatRead(userId: string): Promise<void> {
    await this.request("POST", `/messages/${segment(userId)}/read`);
  }

  finishMatch(mode: MatchMode = "normal"): Promise<MatchFinishResult> {
    return this.request("POST", "/matches/finish", { body: { mode } });
  }

  async leaveChampionSelect(mode: MatchMode = "normal"): Promise<User> {
    const answer = await this.request<{ user: User }>("POST", "/matches/dodge", { body: { mode } });
    return answer.user;
  }

  async getMatchmakingEstimate(mode: MatchMode): Promise<number> {
    const answer = await this.request<{ estimatedSec: number }>(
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
    return this.request("PATCH", "/me", { body: changes });
  }

  async deleteAccount(): Promise<void> {
    await this.request("DELETE", "/me");
  }

  async reportClientVersion(version: string): Promise<void> {
    await this.request("POST", "/me/client-version", { body: { version } });
  }

  getCreditPacks(): Promise<CreditPack[]> {
    return this.request("GET", "/payments/packs", { auth: false });
  }

  async buyCredits(packId: string): Promise<CreditPurchase> {
    const answer = await this.request<{ devMode?: boolean; user?: User; url?: string }>(
      "POST",
      "/payments/checkout",
      { body: { packId } },
    );
    if (answer?.devMode === true && answer.user) return { kind: "credited", user: answer.user };
    if (typeof answer?.url === "string" && answer.url !== "") return { kind: "checkout", url: answer.url };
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
