import { act, configure, screen, waitFor } from "@testing-library/react";
import { backend, RequestError } from "@/lib/backend";
import { InvalidAnswerError } from "@/lib/backend/errors";
import type { ServerParty } from "@/lib/backend/types";
import { renderWithProviders, testUser } from "@/test/renderApp";
import { PartyPanel } from "./PartyPanel";
import { lastPartyKey, usePartyContext } from "./PartyProvider";

configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const FRIENDS = [
  { id: "usr_mira", username: "MiraVale", iconId: "pi_ember" },
  { id: "usr_corvin", username: "Corvin", iconId: "pi_lozenge" },
  { id: "usr_tessel", username: "Tessel", iconId: "pi_thorn" },
];

function InviteButtons() {
  const { invite } = usePartyContext();
  return (
    <>
      {FRIENDS.map((friend) => (
        <button key={friend.id} type="button" onClick={() => void invite(friend)}>
          invite {friend.username}
        </button>
      ))}
    </>
  );
}

function renderParty() {
  return renderWithProviders(
    <>
      <PartyPanel />
      <InviteButtons />
    </>,
    { user: testUser() },
  );
}

function serverParty(id: string, memberIds: string[]): ServerParty {
  return {
    id,
    maxSize: 3,
    members: memberIds.map((userId, index) => ({
      userId,
      username: userId,
      isLeader: index === 0,
      iconId: "pi_default",
      level: 10,
      clientVersion: "1.0.0",
      online: true,
    })),
  };
}

describe("local party", () => {
  it("takes two friends, ignores a third, and lets each join after 1.4 s", async () => {
    vi.useFakeTimers();
    renderParty();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(screen.getByText("1/3")).toBeInTheDocument();

    act(() => screen.getByRole("button", { name: "invite MiraVale" }).click());
    act(() => screen.getByRole("button", { name: "invite Corvin" }).click());
    act(() => screen.getByRole("button", { name: "invite Tessel" }).click());

    expect(screen.getByText("3/3")).toBeInTheDocument();
    expect(screen.queryByText("Tessel")).not.toBeInTheDocument();
    expect(screen.getAllByText("Invited…")).toHaveLength(2);

    await act(() => vi.advanceTimersByTimeAsync(1399));
    expect(screen.getAllByText("Invited…")).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByText("Invited…")).not.toBeInTheDocument();
    expect(screen.getAllByText("Ready")).toHaveLength(2);
    expect(screen.getByText("Corvin joined your party.")).toBeInTheDocument();
  });

  it("drops a pending invitee whose timer then never fires", async () => {
    vi.useFakeTimers();
    renderParty();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(screen.getByText("1/3")).toBeInTheDocument();
    act(() => screen.getByRole("button", { name: "invite MiraVale" }).click());
    act(() => screen.getByRole("button", { name: "Remove" }).click());
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.getByText("1/3")).toBeInTheDocument();
    expect(screen.queryByText("MiraVale joined your party.")).not.toBeInTheDocument();
  });
});

describe("server party", () => {
  function serveParty(party: ServerParty) {
    vi.spyOn(backend, "getParty").mockResolvedValue(party);
    vi.spyOn(backend, "getPartyInvites").mockResolvedValue({ incoming: [], outgoing: [] });
  }

  it("deletes a stale last-party key whose rejoin fails and does not try it again", async () => {
    localStorage.setItem(lastPartyKey("usr_demo"), "party_gone");
    serveParty(serverParty("party_solo", ["usr_demo"]));
    const rejoin = vi.spyOn(backend, "rejoinParty").mockRejectedValue(new RequestError(404, null));
    renderParty();

    await waitFor(() => expect(localStorage.getItem(lastPartyKey("usr_demo"))).toBeNull());
    expect(rejoin).toHaveBeenCalledExactlyOnceWith("party_gone");
  });

  it("remembers a party of more than one member under the user's key", async () => {
    serveParty(serverParty("party_duo", ["usr_demo", "usr_mira"]));
    renderParty();
    await screen.findByText("2/3");
    expect(localStorage.getItem(lastPartyKey("usr_demo"))).toBe("party_duo");
  });

  it("hides offline members and shows this party's outgoing invitations as invited", async () => {
    const party = serverParty("party_duo", ["usr_demo", "usr_mira", "usr_gone"]);
    party.members[2].online = false;
    vi.spyOn(backend, "getParty").mockResolvedValue(party);
    vi.spyOn(backend, "getPartyInvites").mockResolvedValue({
      incoming: [],
      outgoing: [
        { id: "inv_1", partyId: "party_duo", fromUser: { username: "Demo", iconId: "" }, toUser: FRIENDS[1] },
        { id: "inv_2", partyId: "party_other", fromUser: { username: "Demo", iconId: "" }, toUser: FRIENDS[2] },
      ],
    });
    renderParty();
    await screen.findByText("3/3");
    expect(screen.queryByText("usr_gone")).not.toBeInTheDocument();
    expect(screen.getByText("Corvin")).toBeInTheDocument();
    expect(screen.queryByText("Tessel")).not.toBeInTheDocument();
    expect(screen.getByText("Invited…")).toBeInTheDocument();
  });

  it.each([
    ["the player leads", ["usr_demo", "usr_mira", "usr_corvin"], ["usr_mira", "usr_corvin"]],
    ["someone else leads", ["usr_mira", "usr_demo", "usr_corvin"], []],
  ])("offers to remove members only to the leader: %s", async (_, memberIds, removable) => {
    serveParty(serverParty("party_trio", memberIds));
    renderParty();
    await screen.findByText("3/3");
    const removeButtons = screen.queryAllByRole("button", { name: "Remove" });
    expect(
      removeButtons.map((button) => button.closest(".party-slot")?.querySelector(".party-slot-name")?.textContent),
    ).toEqual(removable);
  });

  it("keeps the player in their own party while the server still thinks them offline", async () => {
    const party = serverParty("party_duo", ["usr_demo", "usr_mira"]);
    party.members[0].online = false;
    serveParty(party);
    renderParty();
    expect(await screen.findByText("2/3")).toBeInTheDocument();
  });
});

describe("a backend whose party cannot be read", () => {
  it.each([
    ["fails", () => new RequestError(503, undefined)],
    ["answers something that is not a party", () => new InvalidAnswerError("/party", "members: missing")],
  ])(
    "when it %s shows the failure, sends invitations for real and never lets anyone join by itself",
    async (_case, failure) => {
      vi.useFakeTimers();
      const getParty = vi.spyOn(backend, "getParty").mockRejectedValue(failure());
      vi.spyOn(backend, "getPartyInvites").mockResolvedValue({ incoming: [], outgoing: [] });
      const inviteToParty = vi.spyOn(backend, "inviteToParty").mockRejectedValue(new RequestError(503, undefined));
      renderParty();
      await act(() => vi.advanceTimersByTimeAsync(500));
      expect(screen.getByRole("status")).toHaveTextContent("Couldn't load your party.");

      await act(async () => screen.getByRole("button", { name: "invite MiraVale" }).click());
      await act(() => vi.advanceTimersByTimeAsync(2000));
      expect(inviteToParty).toHaveBeenCalledExactlyOnceWith("MiraVale");
      expect(screen.getByText("Something went wrong.")).toBeInTheDocument();
      expect(screen.queryByText("MiraVale")).not.toBeInTheDocument();
      expect(screen.queryByText("MiraVale joined your party.")).not.toBeInTheDocument();
      expect(screen.getByText("1/3")).toBeInTheDocument();

      getParty.mockResolvedValue(serverParty("party_duo", ["usr_demo", "usr_mira"]));
      await act(async () => screen.getByRole("button", { name: "Retry" }).click());
      await act(() => vi.advanceTimersByTimeAsync(100));
      expect(screen.getByText("2/3")).toBeInTheDocument();
      expect(screen.queryByRole("status")).not.toBeInTheDocument();
    },
  );

  it("tries again on its own at the next refresh", async () => {
    vi.useFakeTimers();
    const getParty = vi
      .spyOn(backend, "getParty")
      .mockRejectedValueOnce(new RequestError(502, undefined))
      .mockResolvedValue(serverParty("party_duo", ["usr_demo", "usr_mira"]));
    vi.spyOn(backend, "getPartyInvites").mockResolvedValue({ incoming: [], outgoing: [] });
    renderParty();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(screen.getByRole("status")).toHaveTextContent("Couldn't load your party.");
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(getParty).toHaveBeenCalledTimes(2);
    expect(screen.getByText("2/3")).toBeInTheDocument();
    expect(screen.queryByRole("status")).not.toBeInTheDocument();
  });
});
