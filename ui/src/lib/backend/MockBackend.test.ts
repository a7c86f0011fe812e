import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BACKEND_REQUIRED, MOCK_PURCHASE_UNSUPPORTED, isBackendRequired } from "./errors";
import { MockBackend } from "./MockBackend";
import { USER_KEY } from "./session";
import type { Backend } from "./types";

const NOW = 1_700_000_000_000;
let mock: Backend;

/** Starts the call and reports whether it has settled after each given time. */
async function settledAfter(call: Promise<unknown>, ms: number): Promise<boolean> {
  let settled = false;
  call.then(
    () => (settled = true),
    () => (settled = true),
  );
  await vi.advanceTimersByTimeAsync(ms);
  return settled;
}

async function resolve<T>(call: Promise<T>): Promise<T> {
  await vi.runAllTimersAsync();
  return call;
}

async function failure(call: Promise<unknown>): Promise<unknown> {
  const caught = call.then(
    () => undefined,
    (error: unknown) => error,
  );
  await vi.runAllTimersAsync();
  return caught;
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  mock = new MockBackend();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("answer delays", () => {
  it.each<[string, (api: Backend) => Promise<unknown>, number]>([
    ["sign in", (api) => api.signIn("a@b.c", "x"), 400],
    ["register", (api) => api.register("a@b.c", "ann", "secret1"), 450],
    ["current user", (api) => api.getCurrentUser(), 120],
    ["news", (api) => api.getNews(), 150],
    ["friends", (api) => api.getFriends(), 150],
    ["champions", (api) => api.getChampions(), 150],
    ["shop", (api) => api.getShop(), 180],
    ["recent matches", (api) => api.getRecentMatches(), 200],
    ["history page", (api) => api.getMatchHistory({ limit: 10 }), 200],
    ["matchmaking start", (api) => api.startMatchmaking("normal"), 300],
    ["matchmaking cancel", (api) => api.cancelMatchmaking("q_1"), 100],
  ])("%s answers after %i ms", async (_name, call, delay) => {
    const pending = call(mock);
    expect(await settledAfter(pending, delay - 1)).toBe(false);
    expect(await settledAfter(pending, 1)).toBe(true);
  });

  it.each<[string, (api: Backend) => Promise<unknown>]>([
    ["icons", (api) => api.getProfileIcons()],
    ["quests", (api) => api.getDailyQuests()],
    ["friend requests", (api) => api.getFriendRequests()],
    ["estimate", (api) => api.getMatchmakingEstimate("ranked")],
    ["equip icon", (api) => api.equipIcon("pi_rune")],
  ])("%s answers within 30–150 ms", async (_name, call) => {
    const pending = call(mock);
    expect(await settledAfter(pending, 29)).toBe(false);
    expect(await settledAfter(pending, 150 - 29)).toBe(true);
  });
});

describe("sample data", () => {
  it.each<[string, (api: Backend) => Promise<unknown[]>, number]>([
    ["news", (api) => api.getNews(), 3],
    ["friends", (api) => api.getFriends(), 6],
    ["shop items", (api) => api.getShop(), 8],
    ["champions", (api) => api.getChampions(), 2],
    ["summoner spells", (api) => api.getSummonerSpells(), 6],
    ["profile icons", (api) => api.getProfileIcons(), 12],
    ["daily quests", (api) => api.getDailyQuests(), 3],
    ["recent matches", (api) => api.getRecentMatches(), 3],
    ["credit packs", (api) => api.getCreditPacks(), 3],
    ["search results", (api) => api.searchPlayers("ann"), 0],
    ["blocked players", (api) => api.getBlockedPlayers(), 0],
    ["chat threads", (api) => api.getChatThreads(), 0],
    ["chat messages", (api) => api.getChatMessages("usr_mira"), 0],
    ["party messages", (api) => api.getPartyMessages(), 0],
  ])("%s: %i", async (_name, call, count) => {
    expect(await resolve(call(mock))).toHaveLength(count);
  });

  it("has no friend requests or party invitations", async () => {
    expect(await resolve(mock.getFriendRequests())).toEqual({ incoming: [], outgoing: [] });
    expect(await resolve(mock.getPartyInvites())).toEqual({ incoming: [], outgoing: [] });
  });

  it("hands out copies that a screen may change freely", async () => {
    const first = await resolve(mock.getFriends());
    first[0].username = "changed";
    const second = await resolve(mock.getFriends());
    expect(second[0].username).not.toBe("changed");
  });

  it("marks exactly the three starter icons as owned by default", async () => {
    const icons = await resolve(mock.getProfileIcons());
    const starters = icons.filter((icon) => icon.ownedByDefault).map((icon) => icon.id);
    expect(starters.sort()).toEqual(["pi_default", "pi_lozenge", "pi_rune"]);
  });

  it("owns in the shop the champions the demo player owns, and sends only the shop item's wire fields", async () => {
    const champions = await resolve(mock.getChampions());
    const shop = await resolve(mock.getShop());
    expect(champions.filter((champion) => champion.owned).map((champion) => champion.name)).toEqual(["Ivywarden"]);
    expect(shop.filter((item) => item.owned).map((item) => item.id)).toEqual(["si_ivywarden"]);
    expect(shop.filter((item) => "grantsChampionId" in item)).toEqual([]);
  });

  it.each([
    ["ranked", 120],
    ["custom", 20],
    ["normal", 60],
  ] as const)("estimates %s matchmaking at %i s", async (mode, seconds) => {
    expect(await resolve(mock.getMatchmakingEstimate(mode))).toBe(seconds);
  });

  it("filters the history page by outcome and limit", async () => {
    const wins = await resolve(mock.getMatchHistory({ outcome: "win" }));
    expect(wins.items.length).toBeGreaterThan(0);
    expect(wins.items.every((match) => match.outcome === "win")).toBe(true);
    expect((await resolve(mock.getMatchHistory({ limit: 1 }))).items).toHaveLength(1);
    expect((await resolve(mock.getMatchHistory({}))).nextBefore).toBeUndefined();
  });
});

describe("accounts", () => {
  it("signs anyone in with a token naming the e-mail", async () => {
    const result = await resolve(mock.signIn("ann@example.com", "anything"));
    expect(result.token).toBe("mock_jwt_ann@example.com");
    expect(result.user.id).toBeTruthy();
  });

  it("registers a fresh starter account", async () => {
    const result = await resolve(mock.register("ann@example.com", "Ann", "secret1"));
    expect(result.token).toBe("mock_jwt_ann@example.com");
    expect(result.user).toMatchObject({
      id: `usr_mock_${NOW + 450}`,
      username: "Ann",
      level: 1,
      xp: 0,
      xpToNext: 1000,
      currency: { soft: 500, premium: 0 },
      rank: { tier: "unranked", division: 4, lp: 0 },
      iconId: "pi_default",
      ownedIconIds: ["pi_default", "pi_rune", "pi_lozenge"],
    });
  });

  it("answers the stored account as the current user, and the demo account when none is stored", async () => {
    const demo = await resolve(mock.getCurrentUser());
    expect(demo.username).toBeTruthy();

    localStorage.setItem(USER_KEY, JSON.stringify({ ...demo, id: "usr_mock_1", username: "Ann" }));
    expect(await resolve(mock.getCurrentUser())).toMatchObject({ id: "usr_mock_1", username: "Ann" });
  });

  it.each<[string, (api: Backend) => Promise<unknown>]>([
    ["forgot password", (api) => api.forgotPassword("a@b.c")],
    ["sign out", (api) => api.signOut()],
    ["mark chat read", (api) => api.markChatRead("usr_mira")],
    ["client version", (api) => api.reportClientVersion("0.1.0")],
  ])("%s succeeds silently", async (_name, call) => {
    expect(await resolve(call(mock))).toBeUndefined();
  });
});

describe("operations that need a real backend", () => {
  it.each<[string, (api: Backend) => Promise<unknown>]>([
    ["party", (api) => api.getParty()],
    ["player profile", (api) => api.getPlayerProfile("usr_mira")],
    ["send friend request", (api) => api.sendFriendRequest("mira")],
    ["accept friend request", (api) => api.acceptFriendRequest("fr_1")],
    ["remove friend", (api) => api.removeFriend("usr_mira")],
    ["block", (api) => api.blockPlayer("usr_mira")],
    ["report", (api) => api.reportPlayer("usr_mira", "spam", null)],
    ["invite to party", (api) => api.inviteToParty("mira")],
    ["leave party", (api) => api.leaveParty()],
    ["rejoin party", (api) => api.rejoinParty("p_1")],
    ["send party message", (api) => api.sendPartyMessage("hi")],
    ["send chat message", (api) => api.sendChatMessage("usr_mira", "hi")],
    ["finish match", (api) => api.finishMatch("ranked")],
    ["leave champion select", (api) => api.leaveChampionSelect()],
    ["edit profile", (api) => api.editProfile({ bio: "", region: "", language: "" })],
    ["change password", (api) => api.changePassword("a", "bbbbbb")],
    ["equip icon", (api) => api.equipIcon("pi_rune")],
    ["delete account", (api) => api.deleteAccount()],
    ["buy credits", (api) => api.buyCredits("cp_starter")],
    ["reset password", (api) => api.resetPassword("t", "bbbbbb")],
  ])("%s raises the backend-required code", async (_name, call) => {
    const error = await failure(call(mock));
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(BACKEND_REQUIRED);
    expect(isBackendRequired(error)).toBe(true);
  });

  it("refuses to sell icons with its own code", async () => {
    const error = await failure(mock.buyIcon("pi_ember", "soft"));
    expect((error as Error).message).toBe(MOCK_PURCHASE_UNSUPPORTED);
  });
});
