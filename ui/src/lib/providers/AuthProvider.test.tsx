import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOKEN_KEY, USER_KEY } from "../backend/session";
import type { Backend, User } from "../backend/types";
import { AuthProvider, useAuth } from "./AuthProvider";

function makeUser(overrides: Partial<User> = {}): User {
  return {
    id: "usr_1",
    username: "Ann",
    avatarUrl: "",
    level: 3,
    xp: 10,
    xpToNext: 1000,
    currency: { soft: 500, premium: 0 },
    rank: { tier: "unranked", division: 4, lp: 0 },
    iconId: "pi_default",
    ownedIconIds: ["pi_default"],
    ...overrides,
  };
}

function withoutRankElsewhere(): Omit<User, "rank"> {
  const { rank: _rank, ...rest } = makeUser({ level: 9 });
  return rest;
}

function fakeBackend() {
  return {
    getCurrentUser: vi.fn<() => Promise<User>>(),
    signIn: vi.fn(),
    register: vi.fn(),
    leaveParty: vi.fn(async () => undefined),
    signOut: vi.fn(async () => undefined),
  };
}

let api: ReturnType<typeof fakeBackend>;

function renderAuth() {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <AuthProvider backend={api as unknown as Backend}>{children}</AuthProvider>
  );
  return renderHook(() => useAuth(), { wrapper });
}

function store(token: string, user: User | string) {
  localStorage.setItem(TOKEN_KEY, token);
  localStorage.setItem(USER_KEY, typeof user === "string" ? user : JSON.stringify(user));
}

function storedUser(): unknown {
  const raw = localStorage.getItem(USER_KEY);
  return raw === null ? null : JSON.parse(raw);
}

function otherWindowWrites(key: string, newValue: string | null) {
  if (newValue === null) localStorage.removeItem(key);
  else localStorage.setItem(key, newValue);
  window.dispatchEvent(new StorageEvent("storage", { key, newValue, storageArea: localStorage }));
}

beforeEach(() => {
  api = fakeBackend();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("restoring the sign-in", () => {
  it("starts signed out without asking anything when no token is stored", () => {
    const { result } = renderAuth();
    expect(result.current).toMatchObject({ user: null, token: null, loading: false });
    expect(api.getCurrentUser).not.toHaveBeenCalled();
  });

  it("shows the stored user at once and replaces it with a different answer", async () => {
    const stored = makeUser();
    const fresh = makeUser({ level: 4 });
    store("tok", stored);
    let answer!: (user: User) => void;
    api.getCurrentUser.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));

    const { result } = renderAuth();
    expect(result.current).toMatchObject({ token: "tok", user: stored, loading: true });

    await act(async () => answer(fresh));
    expect(result.current).toMatchObject({ user: fresh, loading: false });
    expect(storedUser()).toEqual(fresh);
  });

  const { rank: _rank, ...withoutRank } = makeUser();
  const { currency: _currency, ...withoutCurrency } = makeUser();
  const { ownedIconIds: _owned, ...withoutIcons } = makeUser();

  it.each([
    ["damaged JSON", "{not json"],
    ["a user without rank", JSON.stringify(withoutRank)],
    ["a user without currency", JSON.stringify(withoutCurrency)],
    ["a user without owned icons", JSON.stringify(withoutIcons)],
    ["a user whose level is text", JSON.stringify(makeUser({ level: "3" as unknown as number }))],
    ["a list", "[]"],
  ])("discards a stored user that does not parse (%s) and adopts the answer", async (_case, stored) => {
    store("tok", stored);
    api.getCurrentUser.mockResolvedValueOnce(makeUser());

    const { result } = renderAuth();
    expect(result.current.user).toBeNull();
    expect(localStorage.getItem(USER_KEY)).toBeNull();
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.user).toEqual(makeUser());
  });

  it("keeps the stored user when the request fails", async () => {
    store("tok", makeUser());
    api.getCurrentUser.mockRejectedValueOnce(new Error("offline"));

    const { result } = renderAuth();
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ token: "tok", user: makeUser() });
  });
});

describe("keeping it fresh", () => {
  it("asks for the current user every 30 s while signed in, and stops after signing out", async () => {
    vi.useFakeTimers();
    store("tok", makeUser());
    api.getCurrentUser.mockResolvedValue(makeUser());
    const { result } = renderAuth();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(api.getCurrentUser).toHaveBeenCalledTimes(1);

    api.getCurrentUser.mockResolvedValue(makeUser({ xp: 99 }));
    await act(() => vi.advanceTimersByTimeAsync(29_999));
    expect(api.getCurrentUser).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(api.getCurrentUser).toHaveBeenCalledTimes(2);
    expect(result.current.user?.xp).toBe(99);

    await act(() => result.current.signOut());
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(api.getCurrentUser).toHaveBeenCalledTimes(2);
  });

  it("ignores an answer that arrives after the sign-in changed", async () => {
    store("tok", makeUser());
    let answer!: (user: User) => void;
    api.getCurrentUser.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const { result } = renderAuth();

    await act(() => result.current.signOut());
    await act(async () => answer(makeUser({ username: "Late" })));
    expect(result.current.user).toBeNull();
    expect(localStorage.getItem(USER_KEY)).toBeNull();
  });
});

describe("signing in and out", () => {
  it.each([
    ["keeps the stored record of the same account", makeUser({ iconId: "pi_rune" }), makeUser({ iconId: "pi_rune" })],
    ["takes the answer for another account", makeUser({ id: "usr_other" }), makeUser()],
  ])("sign-in %s", async (_name, stored, expected) => {
    localStorage.setItem(USER_KEY, JSON.stringify(stored));
    api.signIn.mockResolvedValueOnce({ token: "new-tok", user: makeUser() });
    const { result } = renderAuth();

    await act(() => result.current.signIn("ann@example.com", "pw"));
    expect(api.signIn).toHaveBeenCalledWith("ann@example.com", "pw");
    expect(result.current).toMatchObject({ token: "new-tok", user: expected });
    expect(localStorage.getItem(TOKEN_KEY)).toBe("new-tok");
    expect(storedUser()).toEqual(expected);
  });

  it("registers and stores the new account", async () => {
    api.register.mockResolvedValueOnce({ token: "reg-tok", user: makeUser({ id: "usr_new" }) });
    const { result } = renderAuth();

    await act(() => result.current.register("ann@example.com", "Ann", "secret1"));
    expect(api.register).toHaveBeenCalledWith("ann@example.com", "Ann", "secret1");
    expect(result.current).toMatchObject({ token: "reg-tok", user: { id: "usr_new" } });
    expect(localStorage.getItem(TOKEN_KEY)).toBe("reg-tok");
  });

  it("passes a failed sign-in to the caller and stays signed out", async () => {
    api.signIn.mockRejectedValueOnce(new Error("HTTP 401"));
    const { result } = renderAuth();

    await act(() => expect(result.current.signIn("a@b.c", "bad")).rejects.toThrow("HTTP 401"));
    expect(result.current).toMatchObject({ token: null, user: null });
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it("signs out even when leaving the party fails, after trying it while the token is still stored", async () => {
    store("tok", makeUser());
    api.getCurrentUser.mockResolvedValue(makeUser());
    let tokenWhileLeaving: string | null = null;
    api.leaveParty.mockImplementationOnce(async () => {
      tokenWhileLeaving = localStorage.getItem(TOKEN_KEY);
      throw new Error("friend_requests_require_backend");
    });
    const { result } = renderAuth();

    await act(() => result.current.signOut());
    expect(tokenWhileLeaving).toBe("tok");
    expect(api.signOut).toHaveBeenCalledTimes(1);
    expect(result.current).toMatchObject({ token: null, user: null });
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(localStorage.getItem(USER_KEY)).toBeNull();
  });

  it("merges changes into the user and stores them, and ignores them while signed out", async () => {
    store("tok", makeUser());
    api.getCurrentUser.mockResolvedValue(makeUser());
    const { result } = renderAuth();
    await waitFor(() => expect(result.current.loading).toBe(false));

    act(() => result.current.updateUser({ iconId: "pi_rune", currency: { soft: 100, premium: 5 } }));
    expect(result.current.user).toMatchObject({ id: "usr_1", iconId: "pi_rune", currency: { soft: 100, premium: 5 } });
    expect(storedUser()).toEqual(result.current.user);

    await act(() => result.current.signOut());
    act(() => result.current.updateUser({ iconId: "pi_x" }));
    expect(result.current.user).toBeNull();
    expect(localStorage.getItem(USER_KEY)).toBeNull();
  });
});

describe("other windows", () => {
  it("signs out when another window removes the token", async () => {
    store("tok", makeUser());
    api.getCurrentUser.mockResolvedValue(makeUser());
    const { result } = renderAuth();
    await waitFor(() => expect(result.current.loading).toBe(false));

    act(() => otherWindowWrites(TOKEN_KEY, null));
    expect(result.current).toMatchObject({ token: null, user: null });
    expect(api.leaveParty).not.toHaveBeenCalled();
  });

  it("adopts a token signed in elsewhere and fetches and stores its user", async () => {
    const fresh = makeUser({ id: "usr_2", username: "Bo" });
    api.getCurrentUser.mockResolvedValue(fresh);
    const { result } = renderAuth();

    act(() => otherWindowWrites(TOKEN_KEY, "other-tok"));
    expect(result.current.token).toBe("other-tok");
    await waitFor(() => expect(result.current.user).toEqual(fresh));
    expect(storedUser()).toEqual(fresh);
  });

  it.each([
    ["adopts a changed user", JSON.stringify(makeUser({ level: 9 })), makeUser({ level: 9 })],
    ["ignores a user that does not parse", "{broken", makeUser()],
    ["ignores a user without rank", JSON.stringify(withoutRankElsewhere()), makeUser()],
  ])("%s", async (_name, written, expected) => {
    store("tok", makeUser());
    api.getCurrentUser.mockResolvedValue(makeUser());
    const { result } = renderAuth();
    await waitFor(() => expect(result.current.loading).toBe(false));

    act(() => otherWindowWrites(USER_KEY, written));
    expect(result.current.user).toEqual(expected);
  });
});

it("reports use outside its provider", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => renderHook(() => useAuth())).toThrow("useAuth must be used within AuthProvider");
  vi.restoreAllMocks();
});
