import { STARTING_SOFT_CURRENCY } from "@quillmere/common/content";
import { BACKEND_REQUIRED, MOCK_PURCHASE_UNSUPPORTED } from "./errors";
import {
  CHAMPIONS,
  CREDIT_PACKS,
  DAILY_QUESTS,
  DEMO_USER,
  FRIENDS,
  MATCHES,
  NEWS,
  PROFILE_ICONS,
  SHOP_ITEMS,
  STARTER_ICON_ID,
  STARTER_ICON_IDS,
  SUMMONER_SPELLS,
} from "./mockData";
import { readStoredUser } from "./session";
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
  ProfileIcon,
  RequestLists,
  ServerParty,
  ShopItem,
  SummonerSpell,
  User,
} from "./types";

/** How long each kind of mock answer takes, in ms: long enough for loading states to show. */
export const MOCK_DELAY_MS = {
  signIn: 400,
  register: 450,
  currentUser: 120,
  news: 150,
  friends: 150,
  champions: 150,
  shop: 180,
  matchHistory: 200,
  catalogue: 100,
  socialList: 80,
  silentSuccess: 50,
  change: 120,
  matchmakingStart: 300,
  matchmakingCancel: 100,
} as const;

const ESTIMATE_SEC: Record<MatchMode, number> = { ranked: 120, normal: 60, custom: 20 };

function after<T>(delayMs: number, answer: () => T): Promise<T> {
  return new Promise((resolve, reject) => {
    setTimeout(() => {
      try {
        resolve(answer());
      } catch (error) {
        reject(error);
      }
    }, delayMs);
  });
}

/** Hands out copies so that a screen changing what it received never changes the samples. */
function copy<T>(value: T): () => T {
  return () => structuredClone(value);
}

function refuse(code: string): () => never {
  return () => {
    throw new Error(code);
  };
}

function needsBackend<T>(): Promise<T> {
  return after(MOCK_DELAY_MS.change, refuse(BACKEND_REQUIRED));
}

function emptyRequestLists<T>(): () => RequestLists<T> {
  return () => ({ incoming: [], outgoing: [] });
}

/** Stands in for the game backend when the page is built without one; also serves matchmaking for every build. */
export class MockBackend implements Backend {
  signIn(email: string): Promise<AuthResult> {
    return after(MOCK_DELAY_MS.signIn, () => ({ token: `mock_jwt_${email}`, user: structuredClone(DEMO_USER) }));
  }

  register(email: string, username: string): Promise<AuthResult> {
    return after(MOCK_DELAY_MS.register, () => ({
      token: `mock_jwt_${email}`,
      user: {
        id: `usr_mock_${Date.now()}`,
        username,
        avatarUrl: "",
        level: 1,
        xp: 0,
        xpToNext: 1000,
        currency: { soft: STARTING_SOFT_CURRENCY, premium: 0 },
        rank: { tier: "unranked", division: 4, lp: 0 },
        iconId: STARTER_ICON_ID,
        ownedIconIds: [...STARTER_ICON_IDS],
      },
    }));
  }

  forgotPassword(): Promise<void> {
    return after(MOCK_DELAY_MS.silentSuccess, () => undefined);
  }

  resetPassword(): Promise<void> {
    return needsBackend();
  }

  signOut(): Promise<void> {
    return after(MOCK_DELAY_MS.silentSuccess, () => undefined);
  }

  /**
   * Answers the stored account rather than the demo one: otherwise a registered player would turn into the
   * demo player at the next refresh, and what the shop sold locally would vanish with it.
   */
  getCurrentUser(): Promise<User> {
    return after(MOCK_DELAY_MS.currentUser, () => readStoredUser() ?? structuredClone(DEMO_USER));
  }

  getNews(): Promise<NewsItem[]> {
    return after(MOCK_DELAY_MS.news, copy(NEWS));
  }

  getProfileIcons(): Promise<ProfileIcon[]> {
    return after(MOCK_DELAY_MS.catalogue, copy(PROFILE_ICONS));
  }

  getChampions(): Promise<Champion[]> {
    return after(MOCK_DELAY_MS.champions, copy(CHAMPIONS));
  }

  getShop(): Promise<ShopItem[]> {
    return after(MOCK_DELAY_MS.shop, copy(SHOP_ITEMS));
  }

  getSummonerSpells(): Promise<SummonerSpell[]> {
    return after(MOCK_DELAY_MS.catalogue, copy(SUMMONER_SPELLS));
  }

  getDailyQuests(): Promise<DailyQuest[]> {
    return after(MOCK_DELAY_MS.catalogue, copy(DAILY_QUESTS));
  }

  getRecentMatches(): Promise<Match[]> {
    return after(MOCK_DELAY_MS.matchHistory, copy(MATCHES));
  }

  getMatchHistory(query: MatchHistoryQuery): Promise<MatchHistoryPage> {
    return after(MOCK_DELAY_MS.matchHistory, () => {
      const matching = MATCHES.filter(
        (match) =>
          (!query.outcome || match.outcome === query.outcome) &&
          (!query.championId || match.championId === query.championId),
      );
      return { items: structuredClone(matching.slice(0, query.limit ?? matching.length)) };
    });
  }

  buyIcon(): Promise<User> {
    return after(MOCK_DELAY_MS.change, refuse(MOCK_PURCHASE_UNSUPPORTED));
  }

  equipIcon(): Promise<User> {
    return needsBackend();
  }

  getFriends(): Promise<Friend[]> {
    return after(MOCK_DELAY_MS.friends, copy(FRIENDS));
  }

  getFriendRequests(): Promise<RequestLists<FriendRequest>> {
    return after(MOCK_DELAY_MS.socialList, emptyRequestLists<FriendRequest>());
  }

  sendFriendRequest(): Promise<FriendRequest> {
    return needsBackend();
  }

  acceptFriendRequest(): Promise<void> {
    return needsBackend();
  }

  rejectFriendRequest(): Promise<void> {
    return needsBackend();
  }

  cancelFriendRequest(): Promise<void> {
    return needsBackend();
  }

  removeFriend(): Promise<void> {
    return needsBackend();
  }

  blockPlayer(): Promise<void> {
    return needsBackend();
  }

  unblockPlayer(): Promise<void> {
    return needsBackend();
  }

  getBlockedPlayers(): Promise<PlayerSummary[]> {
    return after(MOCK_DELAY_MS.socialList, () => []);
  }

  reportPlayer(): Promise<void> {
    return needsBackend();
  }

  getPlayerProfile(): Promise<PlayerProfile> {
    return needsBackend();
  }

  searchPlayers(): Promise<PlayerSummary[]> {
    return after(MOCK_DELAY_MS.socialList, () => []);
  }

  getParty(): Promise<ServerParty> {
    return needsBackend();
  }

  getPartyInvites(): Promise<RequestLists<PartyInvite>> {
    return after(MOCK_DELAY_MS.socialList, emptyRequestLists<PartyInvite>());
  }

  inviteToParty(): Promise<void> {
    return needsBackend();
  }

  acceptPartyInvite(): Promise<void> {
    return needsBackend();
  }

  rejectPartyInvite(): Promise<void> {
    return needsBackend();
  }

  cancelPartyInvite(): Promise<void> {
    return needsBackend();
  }

  removePartyMember(): Promise<void> {
    return needsBackend();
  }

  leaveParty(): Promise<void> {
    return needsBackend();
  }

  rejoinParty(): Promise<void> {
    return needsBackend();
  }

  getPartyMessages(): Promise<PartyMessage[]> {
    return after(MOCK_DELAY_MS.socialList, () => []);
  }

  sendPartyMessage(): Promise<PartyMessage> {
    return needsBackend();
  }

  getChatThreads(): Promise<ChatThread[]> {
    return after(MOCK_DELAY_MS.socialList, () => []);
  }

  getChatMessages(): Promise<ChatMessage[]> {
    return after(MOCK_DELAY_MS.socialList, () => []);
  }

  sendChatMessage(): Promise<ChatMessage> {
    return needsBackend();
  }

  markChatRead(): Promise<void> {
    return after(MOCK_DELAY_MS.silentSuccess, () => undefined);
  }

  finishMatch(): Promise<MatchFinishResult> {
    return needsBackend();
  }

  leaveChampionSelect(): Promise<User> {
    return needsBackend();
  }

  getMatchmakingEstimate(mode: MatchMode): Promise<number> {
    return after(MOCK_DELAY_MS.silentSuccess, () => ESTIMATE_SEC[mode] ?? ESTIMATE_SEC.normal);
  }

  startMatchmaking(): Promise<string> {
    return after(MOCK_DELAY_MS.matchmakingStart, () => `q_${Date.now()}`);
  }

  cancelMatchmaking(): Promise<void> {
    return after(MOCK_DELAY_MS.matchmakingCancel, () => undefined);
  }

  changePassword(): Promise<void> {
    return needsBackend();
  }

  editProfile(): Promise<User> {
    return needsBackend();
  }

  deleteAccount(): Promise<void> {
    return needsBackend();
  }

  reportClientVersion(): Promise<void> {
    return after(MOCK_DELAY_MS.silentSuccess, () => undefined);
  }

  getCreditPacks(): Promise<CreditPack[]> {
    return after(MOCK_DELAY_MS.catalogue, copy(CREDIT_PACKS));
  }

  buyCredits(): Promise<CreditPurchase> {
    return needsBackend();
  }
}
