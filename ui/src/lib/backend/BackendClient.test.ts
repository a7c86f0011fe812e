import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { BackendClient, normaliseBaseUrl } from "./BackendClient";
import {
  InvalidAnswerError,
  REQUEST_TIMEOUT_MS,
  RequestError,
  RequestTimeoutError,
  errorCode,
  errorMessage,
  errorStatus,
} from "./errors";
import { DEMO_USER, FRIENDS, MATCHES } from "./mockData";
import { TOKEN_KEY, USER_KEY } from "./session";
import type { Backend } from "./types";

const BASE = "https://api.quillmere.test";
const USER = JSON.stringify(DEMO_USER);
const FRIEND = FRIENDS[0];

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
    answer(200, USER);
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
    // Only what is sent matters here; sign-in's answer is not a list and is refused.
    await call(client()).catch(() => undefined);
    expect(lastRequest().headers.Authorization).toBeUndefined();
  });

  it("sends no authorisation header when no token is stored", async () => {
    answer(200, "[]");
    await client().getFriends();
    expect(lastRequest().headers).toEqual({});
  });

  it("sends bodies as JSON with their content type, and none on requests without a body", async () => {
    answer(200, JSON.stringify({ token: "t", user: DEMO_USER }));
    const result = await client().signIn("a@b.c", "secret");
    expect(result).toEqual({ token: "t", user: DEMO_USER });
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
    [
      "reset password",
      (api) => api.resetPassword("rt", "newpw1"),
      "POST",
      "/auth/reset-password",
      { token: "rt", new_password: "newpw1" },
    ],
    [
      "buy icon",
      (api) => api.buyIcon("pi_ember", "soft"),
      "POST",
      "/icons/purchase",
      { icon_id: "pi_ember", currency: "soft" },
    ],
    ["accept request", (api) => api.acceptFriendRequest("fr_1"), "POST", "/friends/requests/fr_1/accept", undefined],
    ["cancel request", (api) => api.cancelFriendRequest("fr_1"), "DELETE", "/friends/requests/fr_1", undefined],
    ["unblock", (api) => api.unblockPlayer("usr_2"), "DELETE", "/players/usr_2/block", undefined],
    [
      "report",
      (api) => api.reportPlayer("usr_2", "spam", null),
      "POST",
      "/players/usr_2/report",
      { reason: "spam", details: null },
    ],
    ["search", (api) => api.searchPlayers("dé fi&x"), "GET", "/players/search?q=d%C3%A9%20fi%26x", undefined],
    ["chat messages", (api) => api.getChatMessages("usr/2"), "GET", "/messages/usr%2F2", undefined],
    ["mark read", (api) => api.markChatRead("usr 2"), "POST", "/messages/usr%202/read", undefined],
    ["player profile", (api) => api.getPlayerProfile("../me"), "GET", "/players/..%2Fme", undefined],
    ["finish match", (api) => api.finishMatch(), "POST", "/matches/finish", { mode: "normal" }],
    ["dodge", (api) => api.leaveChampionSelect("ranked"), "POST", "/matches/dodge", { mode: "ranked" }],
    ["estimate", (api) => api.getMatchmakingEstimate("ranked"), "GET", "/matchmaking/estimate?mode=ranked", undefined],
    [
      "edit profile",
      (api) => api.editProfile({ bio: "hi", region: "", language: "fr" }),
      "PATCH",
      "/me",
      { bio: "hi", region: "", language: "fr" },
    ],
    [
      "change password",
      (api) => api.changePassword("old", "newpw1"),
      "POST",
      "/me/password",
      { current_password: "old", new_password: "newpw1" },
    ],
    ["client version", (api) => api.reportClientVersion("1.2.3"), "POST", "/me/client-version", { version: "1.2.3" }],
  ])("%s", async (_name, call, method, path, body) => {
    answer(200, JSON.stringify({ user: DEMO_USER, estimatedSec: 90 }));
    // Only what is sent matters here; answers that are not the operation's record are refused.
    await call(client()).catch(() => undefined);
    const sent = lastRequest();
    expect(sent.method).toBe(method);
    expect(sent.url).toBe(BASE + path);
    expect(sent.body === undefined ? undefined : JSON.parse(String(sent.body))).toEqual(body);
  });

  it.each([
    [{}, "/matches/history"],
    [{ limit: 10 }, "/matches/history?limit=10"],
    [
      { limit: 5, before: "m_7", outcome: "win" as const, championId: "ch_a" },
      "/matches/history?limit=5&before=m_7&outcome=win&championId=ch_a",
    ],
    [{ before: "", outcome: undefined, championId: "" }, "/matches/history"],
  ])("history page query %j", async (query, path) => {
    answer(200, JSON.stringify({ items: [] }));
    await client().getMatchHistory(query);
    expect(lastRequest().url).toBe(BASE + path);
  });

  it("answers the fields the screens use", async () => {
    const api = client();
    answer(200, JSON.stringify({ items: [MATCHES[0]], nextBefore: "c" }));
    expect(await api.getRecentMatches()).toEqual([MATCHES[0]]);
    answer(200, JSON.stringify({ user: DEMO_USER }));
    expect(await api.buyIcon("pi_x", "premium")).toEqual(DEMO_USER);
    answer(200, JSON.stringify({ estimatedSec: 42 }));
    expect(await api.getMatchmakingEstimate("normal")).toBe(42);
  });

  it.each([
    [
      { devMode: true, user: DEMO_USER },
      { kind: "credited", user: DEMO_USER },
    ],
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
    const error = await client()
      .register("a@b.c", "ann", "secret1")
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(RequestError);
    expect(error).toMatchObject({
      message: "HTTP 409",
      status: 409,
      body: { error: "conflict", message: "Name taken" },
    });
    expect(errorCode(error)).toBe("conflict");
    expect(errorMessage(error)).toBe("Name taken");
    expect(errorStatus(error)).toBe(409);
  });

  it.each(["<html>Bad gateway</html>", ""])("raises the status with no body when the body is %j", async (text) => {
    answer(502, text);
    const error = await client()
      .getNews()
      .catch((e: unknown) => e);
    expect(error).toMatchObject({ message: "HTTP 502", status: 502, body: undefined });
    expect(errorMessage(error)).toBeUndefined();
  });

  it("reads nothing from failures that never reached the backend", async () => {
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    const error = await client()
      .getNews()
      .catch((e: unknown) => e);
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
    ["403 (wrong current password) on the password change", (api) => api.changePassword("x", "yyyyyy"), 403, false],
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

describe("answers that are not the promised record", () => {
  const { rank: _rank, ...userWithoutRank } = DEMO_USER;
  const { currency: _currency, ...userWithoutCurrency } = DEMO_USER;
  const { ownedIconIds: _owned, ...userWithoutIcons } = DEMO_USER;

  it.each<[string, (api: Backend) => Promise<unknown>, string, string]>([
    ["a user without rank", (api) => api.getCurrentUser(), JSON.stringify(userWithoutRank), "/me: rank"],
    ["a user without currency", (api) => api.getCurrentUser(), JSON.stringify(userWithoutCurrency), "/me: currency"],
    [
      "a user without owned icons",
      (api) => api.getCurrentUser(),
      JSON.stringify(userWithoutIcons),
      "/me: ownedIconIds",
    ],
    [
      "a level written as text",
      (api) => api.getCurrentUser(),
      JSON.stringify({ ...DEMO_USER, level: "7" }),
      "/me: level",
    ],
    [
      "a sign-in without a token",
      (api) => api.signIn("a@b.c", "pw"),
      JSON.stringify({ user: DEMO_USER }),
      "/auth/login: token",
    ],
    ["a list that is an object", (api) => api.getFriends(), "{}", "/friends"],
    [
      "a party member without a name",
      (api) => api.getParty(),
      JSON.stringify({ id: "p", maxSize: 3, members: [{ userId: "u" }] }),
      "/party: members.0",
    ],
    [
      "a finish answer without the match",
      (api) => api.finishMatch("ranked"),
      JSON.stringify({ user: DEMO_USER }),
      "/matches/finish: match_result",
    ],
    ["an answer that is not JSON", (api) => api.getNews(), "<html>ok</html>", "/news: not JSON"],
    ["an empty answer where a record is due", (api) => api.getChampions(), "", "/champions: not JSON"],
    [
      "a null estimate",
      (api) => api.getMatchmakingEstimate("normal"),
      JSON.stringify({ estimatedSec: null }),
      "/matchmaking/estimate?mode=normal: estimatedSec",
    ],
  ])("refuses %s with an error that says where", async (_case, call, body, where) => {
    answer(200, body);
    const error = await call(client()).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(InvalidAnswerError);
    expect((error as Error).message).toContain(`unusable answer from ${where}`);
  });

  it("reads an unknown presence as offline and drops fields it does not know", async () => {
    answer(200, JSON.stringify([{ ...FRIEND, status: "streaming", secret: "x" }]));
    expect(await client().getFriends()).toEqual([{ ...FRIEND, status: "offline" }]);
  });

  const NEWS = { id: "n1", title: "T", category: "patch", imageUrl: "", date: "2026-01-01", excerpt: "E" };

  it.each([
    ["https://quillmere.example/news/1", "https://quillmere.example/news/1"],
    ["http://127.0.0.1:8787/news", "http://127.0.0.1:8787/news"],
    ["javascript:alert(document.cookie)", ""],
    ["file:///etc/passwd", ""],
    ["data:text/html,<script>alert(1)</script>", ""],
    ["/relative/path", ""],
  ])("reads the news address %j as %j", async (url, read) => {
    answer(200, JSON.stringify([{ ...NEWS, url, imageUrl: url }]));
    expect(await client().getNews()).toEqual([{ ...NEWS, url: read, imageUrl: read }]);
  });

  it.each(["javascript:alert(1)", "file:///home/player/.ssh/id_ed25519"])("refuses a checkout at %j", async (url) => {
    answer(200, JSON.stringify({ url }));
    await expect(client().buyCredits("cp_1")).rejects.toThrow("checkout response missing both url and devMode");
  });
});

describe("the time limit", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** A fetch that never answers on its own, and rejects as a browser does when its signal aborts. */
  function stallUntilAborted(init: RequestInit | undefined): Promise<Response> {
    return new Promise((_resolve, reject) => {
      init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    });
  }

  it.each<[string, () => void]>([
    ["a backend that never answers", () => fetchMock.mockImplementationOnce((_url, init) => stallUntilAborted(init))],
    [
      "a backend that sends headers and then stalls",
      () =>
        fetchMock.mockImplementationOnce(async (_url, init) => {
          const body = new ReadableStream({
            start(controller) {
              init?.signal?.addEventListener("abort", () =>
                controller.error(new DOMException("aborted", "AbortError")),
              );
            },
          });
          return new Response(body, { status: 200 });
        }),
    ],
  ])("gives up on %s after 20 s and cancels the request", async (_case, stall) => {
    stall();
    const outcome = client()
      .getCurrentUser()
      .catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
    const signal = (fetchMock.mock.calls[0][1] as RequestInit).signal!;
    expect(signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(signal.aborted).toBe(true);
    const error = await outcome;
    expect(error).toBeInstanceOf(RequestTimeoutError);
    expect((error as Error).message).toBe("no answer from /me within 20 s");
  });

  it("leaves no timer behind once the answer is in", async () => {
    answer(200, "[]");
    await client().getFriends();
    expect(vi.getTimerCount()).toBe(0);
  });
});
