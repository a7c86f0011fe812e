import { act, configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { Route, Routes } from "react-router";
import { backend, RequestError } from "@/lib/backend";
import type { FriendRequest } from "@/lib/backend/types";
import { renderApp, renderWithProviders, testUser } from "@/test/renderApp";
import { FriendsScreen } from "./FriendsScreen";
import { PlayerScreen } from "./PlayerScreen";
import { ReportDialog } from "./ReportDialog";

configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function renderSocial(path: string) {
  return renderWithProviders(
    <Routes>
      <Route path="/friends" element={<FriendsScreen />} />
      <Route path="/players/:userId" element={<PlayerScreen />} />
      <Route path="/profile" element={<p>own profile</p>} />
    </Routes>,
    { path, user: testUser() },
  );
}

describe("friend search", () => {
  it("searches 180 ms after the last keystroke and never for one character", async () => {
    vi.useFakeTimers();
    const search = vi
      .spyOn(backend, "searchPlayers")
      .mockResolvedValue([{ id: "usr_abbot", username: "Abbot", iconId: "pi_default" }]);
    renderSocial("/friends");
    const field = screen.getByPlaceholderText("Add friend by username…");
    fireEvent.focus(field);

    fireEvent.change(field, { target: { value: "a" } });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(search).not.toHaveBeenCalled();

    fireEvent.change(field, { target: { value: "ab" } });
    await act(() => vi.advanceTimersByTimeAsync(100));
    fireEvent.change(field, { target: { value: "abb" } });
    await act(() => vi.advanceTimersByTimeAsync(179));
    expect(search).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(search).toHaveBeenCalledExactlyOnceWith("abb");
    expect(screen.getByRole("option", { name: /Abbot/ })).toBeInTheDocument();

    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByRole("option")).not.toBeInTheDocument();
  });
});

describe("friend requests", () => {
  const request: FriendRequest = {
    id: "req_1",
    fromUser: { id: "usr_newbie", username: "Newbie", iconId: "pi_default" },
    toUser: { id: "usr_demo", username: "Demo", iconId: "pi_default" },
  };

  it("puts an accepted request back and drops the added friend when the server fails", async () => {
    vi.spyOn(backend, "getFriendRequests").mockResolvedValue({ incoming: [request], outgoing: [] });
    let failAccept: (error: unknown) => void = () => {};
    vi.spyOn(backend, "acceptFriendRequest").mockReturnValue(new Promise((_, reject) => (failAccept = reject)));
    renderSocial("/friends");
    const accept = await screen.findByRole("button", { name: "Accept" });
    await screen.findByText("MiraVale");

    fireEvent.click(accept);
    expect(screen.queryByText("Incoming Requests — 1")).not.toBeInTheDocument();
    expect(screen.getByRole("link", { name: /Newbie/ })).toHaveAttribute("href", "/players/usr_newbie");

    await act(async () => failAccept(new RequestError(500, { error: "internal", message: "Server is down" })));
    expect(await screen.findByRole("alert")).toHaveTextContent("Server is down");
    expect(screen.getByText("Incoming Requests — 1")).toBeInTheDocument();
    expect(screen.queryByRole("link", { name: /Newbie/ })).not.toBeInTheDocument();
  });

  it.each([
    ["rejected", "incoming", "Reject", "Incoming Requests — 1", "rejectFriendRequest"],
    ["cancelled", "outgoing", "Cancel", "Outgoing Requests — 1", "cancelFriendRequest"],
  ] as const)("puts a %s request back when the server refuses", async (_case, side, button, heading, call) => {
    vi.spyOn(backend, "getFriendRequests").mockResolvedValue({ incoming: [], outgoing: [], [side]: [request] });
    vi.spyOn(backend, call).mockRejectedValue(
      new RequestError(409, { error: "conflict", message: "Already answered" }),
    );
    renderSocial("/friends");
    fireEvent.click(await screen.findByRole("button", { name: button }));
    expect(screen.queryByText(heading)).not.toBeInTheDocument();

    expect(await screen.findByRole("alert")).toHaveTextContent("Already answered");
    expect(screen.getByText(heading)).toBeInTheDocument();
  });

  it("warns that the backend is needed when the mock refuses a request", async () => {
    renderSocial("/friends");
    const field = screen.getByPlaceholderText("Add friend by username…");
    fireEvent.change(field, { target: { value: "  Someone " } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The friend system needs the backend.");
    expect(field).toHaveValue("  Someone ");
  });

  it.each([
    ["ab", true],
    ["  ab  ", true],
    ["abc", false],
  ])("enables sending for %j only with three characters: disabled=%s", (text, disabled) => {
    renderSocial("/friends");
    fireEvent.change(screen.getByPlaceholderText("Add friend by username…"), { target: { value: text } });
    expect(screen.getByRole("button", { name: "Send" }).hasAttribute("disabled")).toBe(disabled);
  });
});

describe("friend rows", () => {
  it("lists unknown presence as offline and offers no invitation there", async () => {
    vi.spyOn(backend, "getFriends").mockResolvedValue([
      { id: "usr_odd", username: "Oddity", avatarUrl: "", status: "busy" as never, iconId: "pi_default" },
    ]);
    renderSocial("/friends");
    const section = (await screen.findByText("Offline — 1")).closest("section")!;
    expect(within(section).getByText("Oddity")).toBeInTheDocument();
    expect(within(section).queryByRole("button", { name: "Invite" })).not.toBeInTheDocument();
  });
});

describe("player page", () => {
  it("sends the user's own page to the profile", async () => {
    const { currentPath } = renderSocial("/players/usr_demo");
    await screen.findByText("own profile");
    expect(currentPath()).toBe("/profile");
  });

  describe("asking a stranger to be friends", () => {
    const bram = {
      id: "usr_bram",
      username: "Bram",
      iconId: "pi_default",
      level: 7,
      xp: 100,
      xpToNext: 500,
      status: "online",
      rank: { tier: "silver", division: 2, lp: 0 },
      relation: "stranger",
    } as const;
    const askedBram: FriendRequest = {
      id: "fr_1",
      fromUser: { id: "usr_demo", username: "Wayfinder", iconId: "pi_default" },
      toUser: bram,
    };

    function serveBram(outgoing: FriendRequest[]) {
      vi.spyOn(backend, "getPlayerProfile").mockResolvedValue(structuredClone(bram));
      vi.spyOn(backend, "getFriendRequests").mockResolvedValue({ incoming: [], outgoing });
    }

    it.each([
      ["a request goes out", [], "answer", "Pending"],
      ["the request is refused", [], "refuse", "Invite"],
      ["a request was already waiting", [askedBram], "none", "Pending"],
    ] as const)("shows the state once %s", async (_case, outgoing, send, shown) => {
      serveBram([...outgoing]);
      const sent = vi.spyOn(backend, "sendFriendRequest");
      if (send === "answer") sent.mockResolvedValue(askedBram);
      if (send === "refuse")
        sent.mockRejectedValue(new RequestError(409, { error: "conflict", message: "Already asked" }));
      const view = renderSocial("/players/usr_bram");
      await screen.findByRole("heading", { name: "Bram" });
      if (send !== "none") await view.userEvent.click(screen.getByRole("button", { name: "Invite" }));

      const button = await screen.findByRole("button", { name: shown });
      if (shown === "Pending") expect(button).toBeDisabled();
      else expect(button).toBeEnabled();
      expect(screen.getAllByRole("button", { name: /^(Invite|Pending)$/ })).toHaveLength(1);
    });
  });

  it("shows not found without an error toast when the mock cannot load a profile", async () => {
    renderSocial("/players/usr_mira");
    expect(await screen.findByText("Player not found")).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
  });
});

describe("report dialog", () => {
  const player = { id: "u_bram", username: "Bram" };

  function renderReport() {
    const onClose = vi.fn();
    const onFailure = vi.fn();
    const view = renderWithProviders(<ReportDialog player={player} onClose={onClose} onFailure={onFailure} />, {
      user: testUser(),
    });
    return { ...view, onClose, onFailure, dialog: screen.getByRole("dialog", { name: "Report Bram" }) };
  }

  it.each([
    ["trimmed details", "  spawn camping  ", "spawn camping"],
    ["no details when only blanks were typed", "   ", null],
  ])("sends the chosen reason with %s, thanks and closes", async (_case, typed, sent) => {
    const report = vi.spyOn(backend, "reportPlayer").mockResolvedValue();
    const { userEvent, onClose, dialog } = renderReport();
    await userEvent.click(within(dialog).getByRole("button", { name: "Cheating" }));
    expect(within(dialog).getByRole("button", { name: "Cheating" })).toHaveAttribute("aria-pressed", "true");
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Additional details (optional)" }), typed);
    await userEvent.click(within(dialog).getByRole("button", { name: "Submit report" }));
    expect(report).toHaveBeenCalledWith("u_bram", "cheating", sent);
    expect(await screen.findByText("Report sent. Thanks.")).toBeInTheDocument();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("hands a refusal to the screen and stays open", async () => {
    const refusal = new RequestError(429, { error: "rate_limited", message: "Slow down" });
    vi.spyOn(backend, "reportPlayer").mockRejectedValue(refusal);
    const { userEvent, onClose, onFailure, dialog } = renderReport();
    await userEvent.click(within(dialog).getByRole("button", { name: "Submit report" }));
    await waitFor(() => expect(onFailure).toHaveBeenCalledWith(refusal));
    expect(onClose).not.toHaveBeenCalled();
    expect(within(dialog).getByRole("button", { name: "Submit report" })).toBeEnabled();
  });

  it("closes on Escape, cancel and the backdrop, not on a press inside", async () => {
    const { userEvent, onClose, dialog } = renderReport();
    expect(within(dialog).getByRole("button", { name: "Harassment" })).toHaveFocus();
    fireEvent.mouseDown(within(dialog).getByRole("textbox"));
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.keyboard("{Escape}");
    await userEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe("the friends list shared across the page", () => {
  it.each([
    ["the Friends screen beside the chat dock", "/friends", () => screen.findByText("MiraVale")],
    [
      "the Play screen's quick invite beside the chat dock",
      "/play",
      () => screen.findByRole("button", { name: "Invite 2" }),
    ],
  ])("is asked for once for %s", async (_case, path, shown) => {
    const getFriends = vi.spyOn(backend, "getFriends");
    renderApp({ path, user: testUser() });
    await shown();
    // Long enough for a second reader's own request to have gone out, were there one.
    await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(getFriends).toHaveBeenCalledTimes(1);
  });
});
