import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOKEN_KEY, USER_KEY } from "../backend/session";
import type { Backend } from "../backend/types";
import { FakeSocket } from "@/test/fakeSocket";
import { AuthProvider, useAuth } from "./AuthProvider";
import { RealtimeProvider, useRealtime } from "./RealtimeProvider";

const BASE = "https://api.quillmere.test";

function renderRealtime(baseUrl = BASE) {
  // The user check never answers: these tests are about the token alone.
  const api = {
    getCurrentUser: () => new Promise(() => {}),
    leaveParty: async () => undefined,
    signOut: async () => undefined,
  };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <AuthProvider backend={api as unknown as Backend}>
      <RealtimeProvider baseUrl={baseUrl}>{children}</RealtimeProvider>
    </AuthProvider>
  );
  return renderHook(() => ({ auth: useAuth(), realtime: useRealtime() }), { wrapper });
}

function signedIn(token = "tok/1") {
  localStorage.setItem(TOKEN_KEY, token);
  localStorage.setItem(USER_KEY, JSON.stringify({ id: "usr_1" }));
}

function receive(data: unknown) {
  FakeSocket.latest().receive(data);
}

beforeEach(() => {
  FakeSocket.instances = [];
  vi.stubGlobal("WebSocket", FakeSocket);
  vi.useFakeTimers();
  vi.spyOn(Math, "random").mockReturnValue(0.5);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("when the channel opens", () => {
  it.each([
    ["no base URL", "", true],
    ["no token", BASE, false],
    ["a base URL that does not parse", "not a url", true],
  ])("stays closed with %s", (_name, baseUrl, withToken) => {
    if (withToken) signedIn();
    const { result } = renderRealtime(baseUrl);
    expect(FakeSocket.instances).toHaveLength(0);
    expect(result.current.realtime.connected).toBe(false);
  });

  it("connects to the backend's socket with the encoded token and reports the connection", () => {
    signedIn("tok/1");
    const { result } = renderRealtime(`${BASE}/`);
    expect(FakeSocket.instances.map((socket) => socket.url)).toEqual(["wss://api.quillmere.test/ws?token=tok%2F1"]);
    expect(result.current.realtime.connected).toBe(false);
    act(() => FakeSocket.latest().onopen?.());
    expect(result.current.realtime.connected).toBe(true);
  });

  it("closes the socket and cancels a pending retry when the player signs out", async () => {
    signedIn();
    const { result } = renderRealtime();
    const first = FakeSocket.latest();
    act(() => first.drop());

    await act(() => result.current.auth.signOut());
    expect(result.current.realtime.connected).toBe(false);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it("closes on unmount without reconnecting", async () => {
    signedIn();
    const { unmount } = renderRealtime();
    const socket = FakeSocket.latest();
    unmount();
    expect(socket.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });
});

describe("reconnecting", () => {
  it("doubles the wait from 1 s after each failure up to 30 s, and starts over once connected", async () => {
    signedIn();
    const { result } = renderRealtime();
    const jitter = 150;
    const schedule = [1000, 2000, 4000, 8000, 16000].map((ms) => ms + jitter).concat([30_000, 30_000]);

    for (const [attempt, wait] of schedule.entries()) {
      act(() => FakeSocket.latest().drop());
      expect(result.current.realtime.connected).toBe(false);
      await act(() => vi.advanceTimersByTimeAsync(wait - 1));
      expect(FakeSocket.instances).toHaveLength(attempt + 1);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(FakeSocket.instances).toHaveLength(attempt + 2);
    }

    act(() => FakeSocket.latest().onopen?.());
    act(() => FakeSocket.latest().drop());
    await act(() => vi.advanceTimersByTimeAsync(1000 + jitter));
    expect(FakeSocket.instances).toHaveLength(schedule.length + 2);
  });

  it("treats a socket error as a close and retries", async () => {
    signedIn();
    renderRealtime();
    const first = FakeSocket.latest();
    act(() => first.onerror?.());
    expect(first.closed).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1150));
    expect(FakeSocket.instances).toHaveLength(2);
  });
});

describe("events", () => {
  it("hands each event to the handlers of its type only, until they unsubscribe", () => {
    signedIn();
    const { result } = renderRealtime();
    const onChat = vi.fn();
    const onParty = vi.fn();
    const unsubscribeChat = result.current.realtime.subscribe("chat_message", onChat);
    result.current.realtime.subscribe("party_update", onParty);

    const chat = { type: "chat_message", fromId: "usr_2", fromUsername: "Bo", preview: "hi" };
    receive(chat);
    expect(onChat).toHaveBeenCalledWith(chat);
    expect(onParty).not.toHaveBeenCalled();

    unsubscribeChat();
    receive(chat);
    receive({ type: "party_update" });
    expect(onChat).toHaveBeenCalledTimes(1);
    expect(onParty).toHaveBeenCalledTimes(1);
  });

  it.each([
    "not json",
    "[1,2]",
    "null",
    '{"kind":"chat_message"}',
    '{"type":7}',
    '{"type":"chat_message","fromId":"usr_2"}',
    '{"type":"chat_message","fromId":7,"fromUsername":"Bo","preview":"hi"}',
    '{"type":"chat_message","fromId":"usr_2","fromUsername":"Bo","preview":{"html":"<b>"}}',
  ])("ignores %s", (data) => {
    signedIn();
    const { result } = renderRealtime();
    const handler = vi.fn();
    result.current.realtime.subscribe("chat_message", handler);
    expect(() => receive(data)).not.toThrow();
    expect(handler).not.toHaveBeenCalled();
  });

  it("hands on only the fields of the event's record, and drops an event of a known type that lacks one", () => {
    signedIn();
    const { result } = renderRealtime();
    const onInvite = vi.fn();
    const onRead = vi.fn();
    result.current.realtime.subscribe("party_invite", onInvite);
    result.current.realtime.subscribe("chat_read", onRead);

    receive({ type: "party_invite" });
    receive({ type: "party_invite", fromUsername: "Bo", html: "<img src=x onerror=alert(1)>" });
    receive({ type: "chat_read" });
    expect(onInvite.mock.calls).toEqual([[{ type: "party_invite", fromUsername: "Bo" }]]);
    expect(onRead.mock.calls).toEqual([[{ type: "chat_read" }]]);
  });

  it("still runs the other handlers when one throws, and logs the failure", () => {
    signedIn();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = renderRealtime();
    const failure = new Error("boom");
    const after = vi.fn();
    result.current.realtime.subscribe("friend_request", () => {
      throw failure;
    });
    result.current.realtime.subscribe("friend_request", after);

    receive({ type: "friend_request", fromUsername: "Bo" });
    expect(after).toHaveBeenCalledTimes(1);
    expect(logged).toHaveBeenCalledWith("[realtime] listener threw", failure);
  });
});

it("reports use outside its provider", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => renderHook(() => useRealtime())).toThrow("useRealtime must be used inside RealtimeProvider");
});
