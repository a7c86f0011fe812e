import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { BackendClient, normaliseBaseUrl } from "./BackendClient";
import { RequestError, errorCode, errorMessage, errorStatus } from "./errors";
import { TOKEN_KEY, USER_KEY } from "./session";
import type { Backend } from "./types";

const BASE = "https://api.quillmere.test";

let fetchMock: Mock<typeof fetch>;
let reloadPage: Mock<() => void>;

function answer(status: number, body: string) {
  fetchMock.mockResolvedValueOnce(new Response(body === "" ? null : body, { status }));
}

function lastRequest() {
  const [url, init] = fetchMock.mock.calls.at(-1) as [string, RequestInit];
  return { url, method: init.method, headers: init.headers as Record<string, string>, body: init.body };
}

function client(baseUrl = BASE) {
  return new BackendClient(baseUrl, reloadPage);
}

beforeEach(() => {
  fetchMock = vi.fn<typeof fetch>();
  reloadPage = vi.fn<() => void>();
  vi.stubGlobal("fetch", fetchMock);
  window.history.replaceState(null, "", "/home");
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("base URL", () => {
  it.each([
    ["https://api.quillmere.test", "https://api.quillmere.test"],
    ["  https://api.quillmere.test/  ", "https://api.quillmere.test"],
    ["https://api.quillmere.test//", "https://api.quillmere.test/"],
    ["   ", ""],
  ])("normalises %j to %j", (raw, expected) => {
    expect(normaliseBaseUrl(raw)).toBe(expected);
  });

  it("joins a base URL given with a trailing slash to paths without doubling it", async () => {
    answer(200, "{}");
    await client(" https://api.quillmere.test/ ").getCurrentUser();
    expect(lastRequest().url).toBe("https://api.quillmere.test/me");
  });
});

describe("request headers and bodies", () => {
  it("sends the stored token as a bearer token on operations that use it", async () => {
    localStorage.setItem(TOKEN_KEY, "tok-123");
    answer(200, "[]");
    await client().getFriends();
    expect(lastRequest().headers.Authorization).toBe("Bearer tok-123");
  });

  it.each<[string, (api: Backend) => Promise<unknown>]>([
    ["sign in", (api) => api.signIn("a@b.c", "pw")],
    ["news", (api) => api.getNews()],
    ["credit packs", (api) => api.getCreditPacks()],
  ])("leaves the token off %s", async (_name, call) => {
    localStorage.setItem(TOKEN_KEY, "tok-123");
    answer(200, "[]");
    await call(client());
    expect(lastRequest().headers.Authorization).toBeUndefined();
  });

  it("sends no authorisation header when no token is stored", async () => {
    answer(200, "[]");
    await client().getFriends();
    expect(lastRequest().headers).toEqual({});
  });

  it("sends bodies as JSON with their content type, and none on requests without a body", async () => {
    answer(200, JSON.stringify({ token: "t", user: { id: "u1" } }));
    const result = await client().signIn("a@b.c", "secret");
    expect(result).toEqual({ token: "t", user: { id: "u1" } });
    expect(lastRequest()).toMatchObject({
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: "a@b.c", password: "secret" }),
    });

    answer(200, "[]");
    await client().getNews();
    expect(lastRequest().headers["Content-Type"]).toBeUndefined();
    expect(lastRequest().body).toBeUndefined();
  });

  it("treats an empty success body as no result", async () => {
    answer(204, "");
    await expect(client().acceptFriendRequest("fr_1")).resolves.toBeUndefined();
  });
});

describe("operations", () => {
  it.each<[string, (api: Backend) => Promise<unknown>, string, string, unknown]>([
    ["reset password", (api) => api.resetPassword("rt", "newpw1"), "POST", "/auth/reset-password", { token: "rt", new_password: "newpw1" }],
    ["buy icon", (api) => api.buyIcon("pi_ember", "soft"), "POST", "/icons/purchase", { icon_id: "pi_ember", currency: "soft" }],
    ["accept request", (api) => api.acceptFriendRequest("fr_1"), "POST", "/friends/requests/fr_1/accept", undefined],
    ["cancel request", (api) => api.cancelFriendRequest("fr_1"), "DELETE", "/friends/requests/fr_1", undefined],
    ["unblock", (api) => api.unblockPlayer("usr_2"), "DELETE", "/players/usr_2/block", undefined],
    ["report", (api) => api.reportPlayer("usr_2", "spam", null), "POST", "/players/usr_2/report", { reason: "spam", details: null }],
    ["search", (api) => api.searchPlayers("dé fi&x"), "GET", "/players/search?q=d%C3%A9%20fi%26x", undefined],
    ["chat messages", (api) => api.getChatMessages("usr/2"), "GET", "/messages/usr%2F2", undefined],
    ["mark read", (api) => api.markChatRead("usr 2"), "POST", "/messages/usr%202/read", undefined],
    ["player profile", (api) => api.getPlayerProfile("../me"), "GET", "/players/..%2Fme", undefined],
    ["finish match", (api) => api.finishMatch(), "POST", "/matches/finish", { mode: "normal" }],
    ["dodge", (api) => api.leaveChampionSelect("ranked"), "POST", "/matches/dodge", { mode: "ranked" }],
    ["estimate", (api) => api.getMatchmakingEstimate("ranked"), "GET", "/matchmaking/estimate?mode=ranked", undefined],
    ["edit profile", (api) => api.editProfile({ bio: "hi", region: "", language: "fr" }), "PATCH", "/me", { bio: "hi", region: "", language: "fr" }],
    ["change password", (api) => api.changePassword("old", "newpw1"), "POST", "/me/password", { current_password: "old", new_password: "newpw1" }],
    ["client version", (api) => api.reportClientVersion("1.2.3"), "POST", "/me/client-version", { version: "1.2.3" }],
  ])("%s", async (_name, call, method, path, body) => {
    answer(200, JSON.stringify({ user: { id: "u1" }, estimatedSec: 90 }));
    await call(client());
    const sent = lastRequest();
    expect(sent.method).toBe(method);
    expect(sent.url).toBe(BASE + path);
    expect(sent.body === undefined ? undefined : JSON.parse(String(sent.body))).toEqual(body);
  });

  it.each([
    [{}, "/matches/history"],
    [{ limit: 10 }, "/matches/history?limit=10"],
    [{ limit: 5, before: "m_7", outcome: "win" as const, championId: "ch_a" }, "/matches/history?limit=5&before=m_7&outcome=win&championId=ch_a"],
    [{ before: "", outcome: undefined, championId: "" }, "/matches/history"],
  ])("history page query %j", async (query, path) => {
    answer(200, JSON.stringify({ items: [] }));
    await client().getMatchHistory(query);
    expect(lastRequest().url).toBe(BASE + path);
  });

  it("answers the fields the screens use", async () => {
    const api = client();
    answer(200, JSON.stringify({ items: [{ id: "m1" }], nextBefore: "c" }));
    expect(await api.getRecentMatches()).toEqual([{ id: "m1" }]);
    answer(200, JSON.stringify({ user: { id: "u1" } }));
    expect(await api.buyIcon("pi_x", "premium")).toEqual({ id: "u1" });
    answer(200, JSON.stringify({ estimatedSec: 42 }));
    expect(await api.getMatchmakingEstimate("normal")).toBe(42);
  });

  it.each([
    [{ devMode: true, user: { id: "u1" } }, { kind: "credited", user: { id: "u1" } }],
    [{ url: "https://pay.test/c/1" }, { kind: "checkout", url: "https://pay.test/c/1" }],
  ])("buy credits answer %j", async (body, expected) => {
    answer(200, JSON.stringify(body));
    await expect(client().buyCredits("cp_1")).resolves.toEqual(expected);
    expect(JSON.parse(String(lastRequest().body))).toEqual({ packId: "cp_1" });
  });

  it("refuses a checkout answer with neither a URL nor an immediate credit", async () => {
    answer(200, JSON.stringify({ devMode: false }));
    await expect(client().buyCredits("cp_1")).rejects.toThrow("checkout response missing both url and devMode");
  });

  it("never sends matchmaking start or cancel to the backend", async () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    try {
      const api = client();
      const handle = api.startMatchmaking("ranked");
      await vi.advanceTimersByTimeAsync(300);
      await expect(handle).resolves.toBe("q_1700000000300");
      const cancel = api.cancelMatchmaking("q_1");
      await vi.advanceTimersByTimeAsync(100);
      await expect(cancel).resolves.toBeUndefined();
      expect(fetchMock).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("failures", () => {
  it("raises the status with the parsed error body", async () => {
    answer(409, JSON.stringify({ error: "conflict", message: "Name taken" }));
    const error = await client().register("a@b.c", "ann", "secret1").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(RequestError);
    expect(error).toMatchObject({ message: "HTTP 409", status: 409, body: { error: "conflict", message: "Name taken" } });
    expect(errorCode(error)).toBe("conflict");
    expect(errorMessage(error)).toBe("Name taken");
    expect(errorStatus(error)).toBe(409);
  });

  it.each(["<html>Bad gateway</html>", ""])("raises the status with no body when the body is %j", async (text) => {
    answer(502, text);
    const error = await client().getNews().catch((e: unknown) => e);
    expect(error).toMatchObject({ message: "HTTP 502", status: 502, body: undefined });
    expect(errorMessage(error)).toBeUndefined();
  });

  it("reads nothing from failures that never reached the backend", async () => {
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    const error = await client().getNews().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect([errorCode(error), errorMessage(error), errorStatus(error)]).toEqual([undefined, undefined, undefined]);
  });
});

describe("a rejected sign-in", () => {
  beforeEach(() => {
    localStorage.setItem(TOKEN_KEY, "tok");
    localStorage.setItem(USER_KEY, '{"id":"u1"}');
  });

  it.each<[string, (api: Backend) => Promise<unknown>, number, boolean]>([
    ["401 on an authenticated call", (api) => api.getFriends(), 401, true],
    ["401 on the password change", (api) => api.changePassword("x", "yyyyyy"), 401, true],
    ["404 on /me", (api) => api.getCurrentUser(), 404, true],
    ["404 on another path", (api) => api.getPlayerProfile("usr_x"), 404, false],
    ["403 on an authenticated call", (api) => api.getFriends(), 403, false],
    ["401 on sign-in", (api) => api.signIn("a@b.c", "wrong"), 401, false],
    ["401 on an operation sent without auth", (api) => api.getNews(), 401, false],
  ])("%s drops the stored sign-in: %s", async (_name, call, status, drops) => {
    answer(status, JSON.stringify({ error: "unauthorized", message: "no" }));
    await expect(call(client())).rejects.toMatchObject({ status });
    expect(localStorage.getItem(TOKEN_KEY) === null).toBe(drops);
    expect(localStorage.getItem(USER_KEY) === null).toBe(drops);
    expect(reloadPage).toHaveBeenCalledTimes(drops ? 1 : 0);
  });

  it("does not reload while already on the sign-in route", async () => {
    window.history.replaceState(null, "", "/login");
    answer(401, "");
    await expect(client().getFriends()).rejects.toMatchObject({ status: 401, body: undefined });
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(reloadPage).not.toHaveBeenCalled();
  });
});
