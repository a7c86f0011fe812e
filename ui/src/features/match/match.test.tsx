import { act, fireEvent, screen, within } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MatchDetails } from "@/components/MatchDetailsDialog";
import { backend, USER_KEY } from "@/lib/backend";
import type { Match, MatchMode, MatchPlayer } from "@/lib/backend/types";
import { renderWithProviders, testUser } from "@/test/renderApp";
import { ChatDockProvider } from "@/features/chat";
import { PartyProvider } from "@/features/party";
import { LobbyMembersProvider, QueueProvider, useQueue, type LobbyMember } from "@/features/queue";
import { IN_MATCH_KEY } from "@/features/queue/QueueProvider";
import { AppRoutes } from "@/app/AppRoutes";

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** Queues in `mode` as the Play screen would, so that champion select is reached from a found match. */
function StartQueue({ mode }: { mode: MatchMode }) {
  const { start } = useQueue();
  useEffect(() => void start(mode), [start, mode]);
  return null;
}

async function renderChampionSelect(members: LobbyMember[] | null = null, queuedIn?: MatchMode) {
  const view = renderWithProviders(
    <PartyProvider>
      <ChatDockProvider>
        <LobbyMembersProvider members={members}>
          <QueueProvider>
            {queuedIn && <StartQueue mode={queuedIn} />}
            <AppRoutes />
          </QueueProvider>
        </LobbyMembersProvider>
      </ChatDockProvider>
    </PartyProvider>,
    { path: "/champion-select", user: testUser() },
  );
  // The sign-in is confirmed first, then the champions and spells arrive.
  for (let step = 0; step < 20 && !document.querySelector(".cs-champ"); step++) await flush(100);
  return view;
}

async function pickChampionAndSpells() {
  await act(async () => screen.getByRole("button", { name: /Ivywarden/ }).click());
  for (const [slot, spell] of [
    ["+ Spell 1", "Wall Build"],
    ["+ Spell 2", "Tracker"],
  ]) {
    await act(async () => screen.getByRole("button", { name: slot }).click());
    await act(async () => screen.getByRole("button", { name: new RegExp(spell) }).click());
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  // Teammates take the longest allowed time to lock in.
  vi.spyOn(Math, "random").mockReturnValue(0.999);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("champion select", () => {
  it("locking in as the countdown ends starts the match and nothing else", async () => {
    const dodge = vi.spyOn(backend, "leaveChampionSelect");
    const { currentPath } = await renderChampionSelect();
    await pickChampionAndSpells();
    while (screen.getByRole("timer").textContent !== "1s") await flush(1000);
    expect(screen.getByRole("button", { name: "Lock In" })).toBeEnabled();

    await act(async () => {
      screen.getByRole("button", { name: "Lock In" }).click();
      vi.advanceTimersByTime(1000);
    });
    await flush();
    expect(currentPath()).toBe("/match-loading");
    expect(dodge).not.toHaveBeenCalled();
    expect(screen.queryByText("Champion Select Cancelled")).not.toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem(IN_MATCH_KEY)!)).toMatchObject({ phase: "in_match" });
  });

  it("after locking in waits for the teammates, then starts the match", async () => {
    const { currentPath } = await renderChampionSelect();
    await pickChampionAndSpells();
    await act(async () => screen.getByRole("button", { name: "Lock In" }).click());
    expect(screen.getByRole("button", { name: "Waiting for 2 teammates…" })).toBeDisabled();
    expect(currentPath()).toBe("/champion-select");
    await flush(10_000);
    expect(currentPath()).toBe("/match-loading");
  });

  it("not locking in sends the dodge and returns to Play with the penalty notice", async () => {
    const penalised = { ...testUser(), rank: { ...testUser().rank, lp: 1 } };
    const dodge = vi.spyOn(backend, "leaveChampionSelect").mockResolvedValue(penalised);
    // The Play screen's tab changed after queueing: the dodge is booked under the queue's mode all the same.
    localStorage.setItem("quillmere.play.mode", "normal");
    const { currentPath } = await renderChampionSelect(null, "ranked");
    await flush(30_000);
    expect(dodge).toHaveBeenCalledTimes(1);
    expect(dodge).toHaveBeenCalledWith("ranked");
    expect(currentPath()).toBe("/play");
    expect(screen.getByText("You didn't lock in. Half-loss penalty applied.")).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem(USER_KEY)!).rank.lp).toBe(1);
  });

  it("not locking in still cancels and returns to Play when the backend refuses the dodge", async () => {
    const dodge = vi.spyOn(backend, "leaveChampionSelect").mockRejectedValue(new Error("unreachable"));
    const { currentPath } = await renderChampionSelect();
    await flush(30_000);
    expect(dodge).toHaveBeenCalledTimes(1);
    expect(currentPath()).toBe("/play");
    expect(screen.getByText("You didn't lock in. Half-loss penalty applied.")).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem(USER_KEY)!).rank.lp).toBe(testUser().rank.lp);
  });

  it("seats the joined party members before the filler teammates, and not those only invited", async () => {
    const me = testUser();
    const member = (userId: string, username: string, state: LobbyMember["state"]): LobbyMember => ({
      userId,
      username,
      iconId: "",
      state,
    });
    await renderChampionSelect([
      member(me.id, me.username, "joined"),
      member("usr_cara", "Cara", "invited"),
      member("usr_bram", "Bram", "joined"),
    ]);
    const allyColumn = screen.getByRole("heading", { name: "Your Team" }).parentElement!;
    const seated = [...allyColumn.querySelectorAll(".cs-slot-name")].map((name) => name.textContent);
    expect(seated).toEqual([me.username, "Bram", "ArcLight"]);
  });
});

describe("champion select's spell picker", () => {
  async function openPicker(slotNumber: 1 | 2) {
    const slot = screen.getByRole("button", { name: `+ Spell ${slotNumber}` });
    // A click focuses the button it lands on; the picker gives the focus back there.
    act(() => slot.focus());
    await act(async () => slot.click());
    return { slot, dialog: screen.getByRole("dialog", { name: `Pick Summoner Spell ${slotNumber}` }) };
  }

  it.each([
    ["Escape", () => fireEvent.keyDown(document.activeElement!, { key: "Escape" })],
    ["a press on the backdrop", () => fireEvent.mouseDown(screen.getByRole("dialog").parentElement!)],
  ])("closes on %s without a choice, and gives the focus back to its slot", async (_way, close) => {
    await renderChampionSelect();
    const { slot, dialog } = await openPicker(1);
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(within(dialog).getByRole("button", { name: /Wall Build/ })).toHaveFocus();

    fireEvent.mouseDown(dialog);
    fireEvent.mouseDown(within(dialog).getByText("Pick Summoner Spell 1"));
    expect(dialog).toBeInTheDocument();

    act(close);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(slot).toHaveFocus();
    expect(slot).toHaveTextContent("+ Spell 1");
    expect(screen.getByRole("button", { name: "Pick champion & spells" })).toBeDisabled();
  });

  it("fills the slot with the chosen spell, and offers the other slot everything but that spell", async () => {
    await renderChampionSelect();
    const first = await openPicker(1);
    await act(async () =>
      within(first.dialog)
        .getByRole("button", { name: /Wall Build/ })
        .click(),
    );
    expect(first.dialog).not.toBeInTheDocument();
    expect(first.slot).toHaveFocus();
    expect(first.slot).toHaveTextContent("Wall Build");

    const second = await openPicker(2);
    expect(within(second.dialog).getByRole("button", { name: /Wall Build/ })).toBeDisabled();
    expect(within(second.dialog).getByRole("button", { name: /Tracker/ })).toHaveFocus();
  });
});

function player(id: string, changes: Partial<MatchPlayer["stats"]> = {}): MatchPlayer {
  return {
    userId: id,
    username: id,
    iconId: "",
    championId: "ch_x",
    kda: { kills: 1, deaths: 2, assists: 3 },
    stats: {
      damageDealt: 100,
      damageTaken: 50,
      healingDone: 0,
      wallsBuilt: 1,
      objectivesSecured: 0,
      goldEarned: 900,
      ...changes,
    },
  };
}

describe("match details", () => {
  it("draws every healing bar at 0 width when nobody healed", () => {
    vi.useRealTimers();
    const match: Match = {
      id: "m1",
      date: "2025-01-01T12:00:00Z",
      outcome: "win",
      durationSec: 600,
      championId: "ch_x",
      kda: { kills: 1, deaths: 2, assists: 3 },
      lpChange: 18,
      xpEarned: 120,
      goldEarned: 300,
      blueTeam: [player("a", { damageDealt: 200 }), player("b"), player("c")],
      redTeam: [player("d"), player("e"), player("f", { damageDealt: 0 })],
    };
    const { container } = renderWithProviders(<MatchDetails match={match} />);
    const heal = [...container.querySelectorAll<HTMLElement>(".mdm-bar-heal .mdm-bar-fill")];
    expect(heal).toHaveLength(6);
    heal.forEach((bar) => expect(bar.style.width).toBe("0%"));
    const damage = [...container.querySelectorAll<HTMLElement>(".mdm-bar-dmg .mdm-bar-fill")].map(
      (bar) => bar.style.width,
    );
    expect(damage).toEqual(["100%", "50%", "50%", "50%", "50%", "0%"]);
  });
});
