import { act, render, screen } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppProviders, AppRoot } from "@/app/App";
import { useNotifications, type AppNotification } from "@/lib/providers/NotificationProvider";
import { BackendClient, backend, BACKEND_REQUIRED, RequestError, USER_KEY } from "@/lib/backend";
import { REQUEST_TIMEOUT_MS } from "@/lib/backend/errors";
import type { Match, MatchPlayer } from "@/lib/backend/types";
import { storeTestSignIn, testUser } from "@/test/renderApp";
import { IN_MATCH_KEY } from "@/features/queue/QueueProvider";

const user = testUser();

function player(id: string): MatchPlayer {
  return {
    userId: id,
    username: id,
    iconId: "",
    championId: "ch_x",
    kda: { kills: 1, deaths: 2, assists: 3 },
    stats: { damageDealt: 100, damageTaken: 50, healingDone: 10, wallsBuilt: 1, objectivesSecured: 0, goldEarned: 900 },
  };
}

function match(outcome: Match["outcome"], lpChange: number): Match {
  return {
    id: "m1",
    date: "2025-01-01T12:00:00Z",
    outcome,
    durationSec: 600,
    championId: "ch_x",
    kda: { kills: 1, deaths: 2, assists: 3 },
    lpChange,
    xpEarned: 120,
    goldEarned: 300,
    blueTeam: [player("a"), player("b"), player("c")],
    redTeam: [player("d"), player("e"), player("f")],
  };
}

let location: { pathname: string; state: unknown } = { pathname: "", state: null };
let notifications: AppNotification[] = [];

function Probe() {
  location = useLocation();
  notifications = useNotifications().items;
  return null;
}

function renderAt(pathname: string, state: unknown) {
  storeTestSignIn(user);
  return render(
    <AppProviders>
      <MemoryRouter initialEntries={[{ pathname, state }]}>
        <AppRoot />
        <Probe />
      </MemoryRouter>
    </AppProviders>,
  );
}

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** Waits until the bar is full and the finish-match answer has arrived. */
async function loadToTheEnd() {
  for (let step = 0; step < 60 && !screen.queryByText("Launching client…"); step++) await flush(120);
  await flush(0);
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
  // The bar takes its largest steps.
  vi.spyOn(Math, "random").mockReturnValue(0.999);
  localStorage.setItem(IN_MATCH_KEY, JSON.stringify({ phase: "in_match", startedAt: Date.now() }));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("match loading", () => {
  it("shows the chosen champion and spells in the order picked, dropping unknown ids", async () => {
    vi.spyOn(backend, "finishMatch").mockReturnValue(new Promise(() => {}));
    renderAt("/match-loading", { championId: "ch_ivywarden", spellIds: ["sp_tracker", "sp_unknown", "sp_wall_build"] });
    for (let step = 0; step < 30 && !document.querySelector(".ml-name"); step++) await flush(100);

    expect(document.querySelector(".ml-name")).toHaveTextContent("Ivywarden");
    expect(Array.from(document.querySelectorAll(".ml-spell"), (spell) => spell.textContent)).toEqual([
      "◎ Tracker",
      "▦ Wall Build",
    ]);
  });

  it.each([
    ["a win", match("win", 18), "success", "Victory", "+18 LP · +300 G · +120 XP"],
    ["a loss", match("loss", -12), "info", "Defeat", "-12 LP · +300 G · +120 XP"],
  ])(
    "after %s tells the rewards, stores them, adopts the user and opens the recap",
    async (_, result, kind, title, message) => {
      const updated = { ...user, level: user.level + 1 };
      const finish = vi.spyOn(backend, "finishMatch").mockResolvedValue({ user: updated, match_result: result });
      localStorage.setItem(IN_MATCH_KEY, JSON.stringify({ phase: "in_match", startedAt: Date.now(), mode: "ranked" }));
      renderAt("/match-loading", { championId: "ch_x", spellIds: [] });
      await loadToTheEnd();

      expect(finish).toHaveBeenCalledTimes(1);
      expect(finish).toHaveBeenCalledWith("ranked");
      const toast = screen.getByText(message, { selector: ".toast-message" }).closest(".toast");
      expect(toast).toHaveClass(`toast-${kind}`);
      expect(toast).toHaveTextContent(title);
      expect(notifications).toEqual([expect.objectContaining({ kind: "match_result", title, message })]);
      expect(JSON.parse(localStorage.getItem(USER_KEY)!)).toMatchObject({ level: updated.level });

      await flush(1399);
      expect(location.pathname).toBe("/match-loading");
      await flush(1);
      expect(location.pathname).toBe("/match-recap");
      expect(location.state).toEqual({ matchResult: result });
      expect(localStorage.getItem(IN_MATCH_KEY)).toBeNull();
      expect(document.querySelector(".mrecap-root")).toHaveTextContent(title);
    },
  );

  it.each([
    ["the mock's missing backend, silently", new Error(BACKEND_REQUIRED), null],
    [
      "a server failure, with a notice",
      new RequestError(500, undefined),
      "Match rewards skipped (backend not reachable).",
    ],
  ])("after %s goes back to Play without a recap", async (_, error, notice) => {
    vi.spyOn(backend, "finishMatch").mockRejectedValue(error);
    renderAt("/match-loading", { championId: "ch_x", spellIds: [] });
    await loadToTheEnd();

    const toasts = Array.from(document.querySelectorAll(".toast-message"), (toast) => toast.textContent);
    expect(toasts).toEqual(notice ? [notice] : []);
    expect(notifications).toEqual([]);

    await flush(1400);
    expect(location.pathname).toBe("/play");
    expect(localStorage.getItem(IN_MATCH_KEY)).toBeNull();
  });
  it.each([
    ["a ranked match while the Play screen now shows Normal", "ranked", "normal", "ranked"],
    ["a normal match while the Play screen now shows Ranked", "normal", "ranked", "normal"],
    ["a match stored by an older page, without its mode", undefined, "ranked", "normal"],
  ])("books %s under the mode it was queued in", async (_, queuedMode, shownMode, booked) => {
    const finish = vi.spyOn(backend, "finishMatch").mockRejectedValue(new Error(BACKEND_REQUIRED));
    localStorage.setItem(IN_MATCH_KEY, JSON.stringify({ phase: "in_match", startedAt: Date.now(), mode: queuedMode }));
    localStorage.setItem("quillmere.play.mode", shownMode);
    renderAt("/match-loading", { championId: "ch_x", spellIds: [] });
    await loadToTheEnd();
    expect(finish).toHaveBeenCalledWith(booked);
  });

  /** A backend over loopback that this test scripts, read through the page's real client. */
  function finishAgainst(respond: (init: RequestInit | undefined) => Promise<Response>) {
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init?: RequestInit) => respond(init)),
    );
    const client = new BackendClient("https://api.quillmere.test", () => {});
    vi.spyOn(backend, "finishMatch").mockImplementation((mode) => client.finishMatch(mode));
  }

  const answering = (body: unknown) => async () => new Response(JSON.stringify(body), { status: 200 });

  it.each<[string, (init: RequestInit | undefined) => Promise<Response>, number]>([
    [
      "a finish request that never answers",
      (init) =>
        new Promise((_resolve, reject) =>
          init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
        ),
      REQUEST_TIMEOUT_MS,
    ],
    ["a finish answer without the match", answering({ user }), 0],
    [
      "a finish answer whose match has no teams",
      answering({ user, match_result: { ...match("win", 5), blueTeam: undefined } }),
      0,
    ],
    [
      "a finish answer whose outcome is unknown",
      answering({ user, match_result: { ...match("win", 5), outcome: "draw" } }),
      0,
    ],
    ["a finish answer that is not JSON", async () => new Response("<html>", { status: 200 }), 0],
  ])("after %s says the rewards were skipped and goes back to Play", async (_, respond, waitMs) => {
    finishAgainst(respond);
    renderAt("/match-loading", { championId: "ch_x", spellIds: [] });
    await loadToTheEnd();
    await flush(waitMs);
    expect(screen.getByText("Match rewards skipped (backend not reachable).")).toBeInTheDocument();

    await flush(1400);
    expect(location.pathname).toBe("/play");
    expect(localStorage.getItem(IN_MATCH_KEY)).toBeNull();
    expect(JSON.parse(localStorage.getItem(USER_KEY)!)).toEqual(user);
  });
});

describe("match recap", () => {
  it("shows the match and goes back to the lobby", async () => {
    renderAt("/match-recap", { matchResult: match("win", 18) });
    await flush(500);

    expect(document.querySelector(".mrecap-root")).toHaveTextContent("+18 LP");
    await act(async () => screen.getByRole("button", { name: "Back to lobby" }).click());
    expect(location.pathname).toBe("/play");
  });

  it("without a result goes to Play at once", async () => {
    renderAt("/match-recap", null);
    await flush(500);
    expect(location.pathname).toBe("/play");
  });
});
