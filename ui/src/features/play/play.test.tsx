import { act, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppRoot } from "@/app/App";
import { backend } from "@/lib/backend";
import { renderWithProviders, testUser } from "@/test/renderApp";
import { LobbyMembersProvider, QueueProvider, useQueue, type LobbyMember } from "@/features/queue";
import { IN_MATCH_KEY } from "@/features/queue/QueueProvider";
import { findVersionBlocker } from "./lobbyRules";
import { RING_CIRCUMFERENCE, ringDashOffset } from "./TimerRing";

const user = testUser();
const me: LobbyMember = {
  userId: user.id,
  username: user.username,
  iconId: user.iconId,
  state: "joined",
  level: user.level,
};
const mate = (changes: Partial<LobbyMember> = {}): LobbyMember => ({
  userId: "u_mate",
  username: "Mossy",
  iconId: "",
  state: "joined",
  level: 12,
  ...changes,
});

let setMembers: (members: LobbyMember[]) => void = () => {};
let queuePhase = "";

function QueueProbe() {
  queuePhase = useQueue().state.phase;
  return null;
}

function Party({ initial }: { initial: LobbyMember[] }) {
  const [members, update] = useState(initial);
  setMembers = update;
  return (
    <LobbyMembersProvider members={members}>
      <QueueProvider>
        <AppRoot />
        <QueueProbe />
      </QueueProvider>
    </LobbyMembersProvider>
  );
}

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** Renders the page at /play once the stored sign-in has been confirmed. */
async function renderPlay(members: LobbyMember[] = [me]) {
  const view = renderWithProviders(<Party initial={members} />, { path: "/play", user });
  await flush(200);
  return view;
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Play screen gates", () => {
  it("locks ranked for a level-4 member and lets the party queue normal", async () => {
    await renderPlay([me, mate({ level: 4 })]);
    const rankedTab = screen.getByRole("tab", { name: /Ranked 3v3 🔒/ });
    expect(rankedTab).toHaveAttribute("title", "Reach level 5 to queue Ranked.");
    expect(screen.getByText(/Ranked unlocks at level 5/)).toBeInTheDocument();
    expect(screen.getByText("Not eligible", { selector: ".play-ineligible" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Not eligible" })).toBeDisabled();

    await act(async () => screen.getByRole("tab", { name: "Normal 3v3" }).click());
    expect(screen.getByRole("button", { name: "Find Match" })).toBeEnabled();
    expect(screen.queryByText(/Ranked unlocks/)).not.toBeInTheDocument();
    expect(localStorage.getItem("quillmere.play.mode")).toBe("normal");
  });

  it("waits for pending invitations before anything else", async () => {
    await renderPlay([me, mate({ state: "invited", level: 1 })]);
    const button = screen.getByRole("button", { name: "Waiting for 1…" });
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute("title", "Party members still accepting invites.");
    expect(screen.queryByText("Not eligible", { selector: ".play-ineligible" })).not.toBeInTheDocument();
  });

  it.each([
    ["web", { kind: "web" } as const, null, null],
    [
      "installed, member behind",
      { kind: "installed", version: "1.2.0" } as const,
      "1.2.0",
      { kind: "member", name: "Mossy" },
    ],
    ["installed, same version", { kind: "installed", version: "1.1.0" } as const, "1.1.0", null],
    [
      "not installed",
      { kind: "notInstalled", remote: "1.1.0", totalBytes: 5, remainingBytes: 5 } as const,
      "1.1.0",
      { kind: "self" },
    ],
  ])("version gate: %s", (_name, files, manifestVersion, expected) => {
    expect(findVersionBlocker(files, manifestVersion, [me, mate({ clientVersion: "1.1.0" })], me.userId)).toEqual(
      expected,
    );
  });
});

describe("queue", () => {
  it("finds a match after 5 s and opens champion select 2.8 s later", async () => {
    const { currentPath } = await renderPlay();
    await act(async () => screen.getByRole("button", { name: "Find Match" }).click());
    await flush(1000);
    const overlay = screen.getByRole("dialog", { name: "Searching for match" });
    expect(within(overlay).getByText("0:00")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "In queue · 0:00" })).toBeInTheDocument();

    await flush(5000);
    expect(screen.getByRole("heading", { name: "Match found" })).toBeInTheDocument();
    expect(currentPath()).toBe("/play");
    await flush(2800);
    expect(currentPath()).toBe("/champion-select");
  });

  it("cancels with a warning when a member leaves while queued", async () => {
    const cancel = vi.spyOn(backend, "cancelMatchmaking");
    await renderPlay([me, mate()]);
    await act(async () => screen.getByRole("tab", { name: "Normal 3v3" }).click());
    await act(async () => screen.getByRole("button", { name: "Find Match" }).click());
    await flush(1000);
    expect(screen.getByRole("dialog", { name: "Searching for match" })).toBeInTheDocument();

    act(() => setMembers([me, mate({ online: false })]));
    await flush();
    expect(cancel).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog", { name: "Searching for match" })).not.toBeInTheDocument();
    expect(screen.getByText("Queue cancelled — a party member left.")).toBeInTheDocument();
    await flush(6000);
    expect(screen.queryByRole("heading", { name: "Match found" })).not.toBeInTheDocument();
  });

  it("resumes a stored match after a reload and offers to go back in", async () => {
    vi.setSystemTime(new Date("2025-01-01T12:00:00Z"));
    localStorage.setItem(IN_MATCH_KEY, JSON.stringify({ phase: "in_match", startedAt: Date.now() - 75_000 }));
    const { currentPath } = await renderPlay();
    await flush(300);
    expect(screen.getByText("Match in progress")).toBeInTheDocument();
    expect(screen.getByText("1:15", { selector: ".play-in-match-time" })).toBeInTheDocument();
    expect(screen.getByText("1:15", { selector: ".qi-time" })).toBeInTheDocument();
    await act(async () => screen.getByRole("button", { name: "Resume" }).click());
    expect(currentPath()).toBe("/match-loading");
  });

  it("does nothing with a queue start that is answered after the player signed out", async () => {
    let answerStart: (handle: string) => void = () => {};
    vi.spyOn(backend, "startMatchmaking").mockReturnValue(new Promise((resolve) => (answerStart = resolve)));
    const { currentPath } = await renderPlay();
    await act(async () => screen.getByRole("button", { name: "Find Match" }).click());
    await act(async () => screen.getByRole("button", { name: "Sign out" }).click());
    await flush(200);
    expect(currentPath()).toBe("/login");

    await act(async () => answerStart("q_late"));
    await flush(6000);
    expect(queuePhase).toBe("idle");
    expect(localStorage.getItem(IN_MATCH_KEY)).toBeNull();
  });

  it.each([
    '{"phase":"queued","startedAt":1}',
    '{"phase":"in_match","startedAt":"soon"}',
    '{"phase":"in_match","startedAt":1,"mode":"arcade"}',
    "{broken",
  ])("drops an invalid stored match %s", async (stored) => {
    localStorage.setItem(IN_MATCH_KEY, stored);
    await renderPlay();
    expect(localStorage.getItem(IN_MATCH_KEY)).toBeNull();
    expect(screen.getByRole("button", { name: "Find Match" })).toBeEnabled();
  });
});

describe("timer ring", () => {
  it.each([
    [0, 60, RING_CIRCUMFERENCE],
    [30, 60, RING_CIRCUMFERENCE / 2],
    [90, 60, 0],
    [3, 0, 0],
  ])("elapsed %i of %i leaves an offset of %f", (elapsed, estimate, offset) => {
    expect(ringDashOffset(elapsed, estimate)).toBeCloseTo(offset);
  });
});
