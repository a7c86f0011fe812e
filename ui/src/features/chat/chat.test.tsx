import { act, configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useEffect } from "react";
import { backend } from "@/lib/backend";
import { USER_KEY } from "@/lib/backend/session";
import type { ChatMessage, Friend, PartyMessage, RealtimeEvents, User } from "@/lib/backend/types";
import { FakeSocket } from "@/test/fakeSocket";
import { renderApp, renderWithProviders, testUser } from "@/test/renderApp";
import { scriptedAnswers } from "@/test/scriptedAnswers";
import { ChatDock, DOCK_REACH_PROPERTY } from "./ChatDock";
import { useChatDock } from "./ChatDockProvider";
import { clockTime, countLabel, keepLastLogEntries, markReadBy, partyLogEntries, partyTimeline } from "./chatRules";

vi.mock("@/lib/backend", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/backend")>()),
  // A push channel for the tests to play the server on; everything else still comes from the mock.
  backendBaseUrl: "https://api.quillmere.test",
}));

configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  FakeSocket.instances = [];
  vi.stubGlobal("WebSocket", FakeSocket);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function push(event: RealtimeEvents[keyof RealtimeEvents]) {
  FakeSocket.latest().receive(event);
}

function message(id: string, fromId: string, toId: string, readAt?: string): ChatMessage {
  return { id, fromId, toId, body: id, createdAt: "2025-01-01T10:00:00.000Z", readAt };
}

describe("read receipts", () => {
  it("marks only the user's unread messages to that friend", () => {
    const now = "2025-01-01T12:00:00.000Z";
    const before = [
      message("mine_unread", "me", "mira"),
      message("mine_read", "me", "mira", "2025-01-01T11:00:00.000Z"),
      message("theirs", "mira", "me"),
      message("to_other", "me", "corvin"),
    ];
    const after = markReadBy(before, "mira", "me", now);
    expect(after.map((entry) => entry.readAt)).toEqual([now, "2025-01-01T11:00:00.000Z", undefined, undefined]);
  });
});

describe("party log", () => {
  it("names joins and leaves and keeps the last 80", () => {
    const at = new Date("2025-01-01T10:00:00.000Z");
    const entries = partyLogEntries(
      new Map([
        ["a", "Ann"],
        ["b", ""],
      ]),
      new Map([
        ["a", "Ann"],
        ["c", "Cid"],
      ]),
      at,
    );
    expect(entries).toEqual([
      { id: `j-c-${at.getTime()}`, time: at.toISOString(), kind: "join", name: "Cid" },
      { id: `l-b-${at.getTime()}`, time: at.toISOString(), kind: "leave", name: "b" },
    ]);
    const many = Array.from({ length: 85 }, (_, index) => ({ ...entries[0], id: String(index) }));
    expect(keepLastLogEntries(many).map((entry) => entry.id)).toEqual(many.slice(5).map((entry) => entry.id));
  });

  it("merges messages and entries by time", () => {
    const said: PartyMessage = {
      id: "m",
      fromUser: { id: "a", username: "Ann" },
      body: "hi",
      createdAt: "2025-01-01T10:05:00.000Z",
    };
    const joined = { id: "j", time: "2025-01-01T10:00:00.000Z", kind: "join" as const, name: "Ann" };
    expect(partyTimeline([said], [joined]).map((item) => item.kind)).toEqual(["log", "message"]);
  });
});

it.each([
  [9, "9"],
  [10, "9+"],
])("shows an unread count of %i as %s", (count, label) => expect(countLabel(count)).toBe(label));

it("writes nothing for an unreadable time", () => expect(clockTime("not a time", "en")).toBe(""));

function OpenTabs({ ids }: { ids: string[] }) {
  const { openFriend } = useChatDock();
  useEffect(() => ids.forEach(openFriend), [ids, openFriend]);
  return null;
}

function renderDock() {
  return renderWithProviders(
    <>
      <OpenTabs ids={["usr_mira"]} />
      <ChatDock />
    </>,
    { user: testUser() },
  );
}

describe("compose", () => {
  it("cuts a 501-character paste to 500", async () => {
    renderDock();
    const field = await screen.findByRole("textbox");
    fireEvent.change(field, { target: { value: "x".repeat(501) } });
    expect(field).toHaveValue("x".repeat(500));
  });

  it("does not offer sending a message of spaces", async () => {
    renderDock();
    const field = await screen.findByRole("textbox");
    fireEvent.change(field, { target: { value: "    " } });
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
  });
});

describe("the dock's conversations", () => {
  const me = testUser().id;

  function miraTab(): HTMLElement {
    return screen.getByRole("button", { name: /MiraVale/, pressed: false });
  }

  it("counts a burst of pushed messages while a conversation is minimised, and clears the count on opening it", async () => {
    const markRead = vi.spyOn(backend, "markChatRead");
    const view = renderDock();
    await screen.findByRole("button", { name: /MiraVale/, pressed: true });
    await view.userEvent.click(screen.getByRole("button", { name: "Minimise" }));

    for (let count = 0; count < 12; count++) {
      push({ type: "chat_message", fromId: "usr_mira", fromUsername: "MiraVale", preview: `hi ${count}` });
    }
    push({ type: "chat_message", fromId: "usr_corvin", fromUsername: "Corvin", preview: "not in the dock" });
    expect(within(miraTab()).getByText("9+")).toBeInTheDocument();

    markRead.mockClear();
    await view.userEvent.click(miraTab());
    expect(markRead).toHaveBeenCalledExactlyOnceWith("usr_mira");
    await view.userEvent.click(screen.getByRole("button", { name: "Minimise" }));
    expect(miraTab()).not.toHaveTextContent("9+");
  });

  it("reloads the open conversation on each push and keeps the newest answer when they come out of order", async () => {
    const conversation = scriptedAnswers<ChatMessage[]>();
    vi.spyOn(backend, "getChatMessages").mockImplementation(conversation.load);
    renderDock();
    await waitFor(() => expect(conversation.requests).toHaveLength(1));
    await act(async () => conversation.requests[0].resolve([message("first", "usr_mira", me)]));
    expect(screen.getByText("first")).toBeInTheDocument();

    push({ type: "chat_message", fromId: "usr_mira", fromUsername: "MiraVale", preview: "older" });
    push({ type: "chat_message", fromId: "usr_mira", fromUsername: "MiraVale", preview: "newest" });
    expect(conversation.requests).toHaveLength(3);
    await act(async () =>
      conversation.requests[2].resolve([message("first", "usr_mira", me), message("newest", "usr_mira", me)]),
    );
    await act(async () =>
      conversation.requests[1].resolve([message("first", "usr_mira", me), message("older", "usr_mira", me)]),
    );
    expect(screen.getByText("newest")).toBeInTheDocument();
    expect(screen.queryByText("older")).not.toBeInTheDocument();
  });

  it("ticks the user's messages when the friend reads them", async () => {
    vi.spyOn(backend, "getChatMessages").mockResolvedValue([message("mine", me, "usr_mira")]);
    renderDock();
    expect(await screen.findByLabelText("Sent")).toHaveTextContent("✓");

    push({ type: "chat_read", byId: "usr_mira" });
    expect(screen.getByLabelText("Read")).toHaveTextContent("✓✓");
  });

  it("closes the conversation and forgets it when the friendship ends, even with an answer still on its way", async () => {
    function OpenAgain() {
      const { openFriend } = useChatDock();
      return (
        <button type="button" onClick={() => openFriend("usr_mira")}>
          open again
        </button>
      );
    }
    const conversation = scriptedAnswers<ChatMessage[]>();
    vi.spyOn(backend, "getChatMessages").mockImplementation(conversation.load);
    const view = renderWithProviders(
      <>
        <OpenAgain />
        <ChatDock />
      </>,
      { user: testUser() },
    );
    await view.userEvent.click(screen.getByRole("button", { name: "open again" }));
    await waitFor(() => expect(conversation.requests).toHaveLength(1));

    push({ type: "friend_removed", otherId: "usr_mira" });
    expect(document.querySelector(".chatdock-root")).toBeNull();
    await act(async () => conversation.requests[0].resolve([message("from before", "usr_mira", me)]));
    await view.userEvent.click(screen.getByRole("button", { name: "open again" }));
    expect(screen.getByText("No messages yet. Say hi.")).toBeInTheDocument();
    expect(screen.queryByText("from before")).not.toBeInTheDocument();
  });
});

describe("the toasts' place", () => {
  it("publishes how far up the dock reaches while it shows anything, for the toasts to stand above it", async () => {
    // No layout here: the dock stands 300px from the top of a 768px window with its panel open, 700px without.
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return DOMRect.fromRect({ y: this.querySelector(".chatdock-panel") ? 300 : 700, height: 10 });
    });
    const reach = () => document.documentElement.style.getPropertyValue(DOCK_REACH_PROPERTY);
    const view = renderDock();
    await screen.findByRole("region", { name: "MiraVale" });
    expect(reach()).toBe(`${window.innerHeight - 300}px`);

    await view.userEvent.click(screen.getByRole("button", { name: "Minimise" }));
    expect(reach()).toBe(`${window.innerHeight - 700}px`);

    await view.userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(document.querySelector(".chatdock-root")).toBeNull();
    expect(reach()).toBe("");
  });
});

describe("reading only while the page can be seen", () => {
  // The launcher hides its window in the tray; the page then reports itself hidden.
  function showPage(visible: boolean) {
    Object.defineProperty(document, "visibilityState", { value: visible ? "visible" : "hidden", configurable: true });
    act(() => document.dispatchEvent(new Event("visibilitychange")));
  }

  afterEach(() => showPage(true));

  it("leaves an open conversation unread while hidden and reads it when the page shows again", async () => {
    const markRead = vi.spyOn(backend, "markChatRead");
    renderDock();
    await screen.findByRole("button", { name: /MiraVale/, pressed: true });
    await waitFor(() => expect(markRead).toHaveBeenCalledWith("usr_mira"));

    markRead.mockClear();
    showPage(false);
    push({ type: "chat_message", fromId: "usr_mira", fromUsername: "MiraVale", preview: "still there?" });
    push({ type: "chat_message", fromId: "usr_mira", fromUsername: "MiraVale", preview: "hello?" });
    expect(markRead).not.toHaveBeenCalled();

    showPage(true);
    expect(markRead).toHaveBeenCalledExactlyOnceWith("usr_mira");
    await screen.findByRole("button", { name: /MiraVale/, pressed: true });
    expect(screen.getByRole("button", { name: /MiraVale/ })).not.toHaveTextContent("2");
  });

  it("keeps a minimised conversation unread when the page shows again", async () => {
    const markRead = vi.spyOn(backend, "markChatRead");
    const view = renderDock();
    await view.userEvent.click(await screen.findByRole("button", { name: "Minimise" }));
    markRead.mockClear();

    showPage(false);
    push({ type: "chat_message", fromId: "usr_mira", fromUsername: "MiraVale", preview: "psst" });
    showPage(true);
    const tab = await screen.findByRole("button", { name: /MiraVale/, pressed: false });
    await waitFor(() => expect(tab).toHaveTextContent("1"));
    expect(markRead).not.toHaveBeenCalled();
  });

  it("counts party messages while hidden, also with the party chat open, and clears them once seen", async () => {
    const view = renderApp({ path: "/friends", user: testUser() });
    const miraRow = (await screen.findByText("MiraVale")).closest(".friends-row") as HTMLElement;
    await view.userEvent.click(within(miraRow).getByRole("button", { name: "Invite" }));
    await screen.findByRole("region", { name: "Party chat" });

    showPage(false);
    for (let count = 0; count < 2; count++) push({ type: "party_message", fromUsername: "MiraVale", preview: "go?" });
    await view.userEvent.click(screen.getByRole("button", { name: "Minimise" }));
    expect(screen.getByRole("button", { name: /Party chat/, pressed: false })).toHaveTextContent("2");

    await view.userEvent.click(screen.getByRole("button", { name: /Party chat/ }));
    showPage(true);
    await view.userEvent.click(screen.getByRole("button", { name: "Minimise" }));
    expect(screen.getByRole("button", { name: /Party chat/, pressed: false })).not.toHaveTextContent("2");
  });
});

describe("the dock's party chat", () => {
  it("opens when a party forms, and counts party messages while it is minimised", async () => {
    const view = renderApp({ path: "/friends", user: testUser() });
    const miraRow = (await screen.findByText("MiraVale")).closest(".friends-row") as HTMLElement;
    await view.userEvent.click(within(miraRow).getByRole("button", { name: "Invite" }));

    const panel = await screen.findByRole("region", { name: "Party chat" });
    expect(within(panel).getByRole("textbox")).toBeEnabled();
    await view.userEvent.click(within(panel).getByRole("button", { name: "Minimise" }));
    for (let count = 0; count < 3; count++) push({ type: "party_message", fromUsername: "MiraVale", preview: "go?" });
    const partyTab = screen.getByRole("button", { name: /Party chat/, pressed: false });
    expect(partyTab).toHaveTextContent("3");

    await view.userEvent.click(partyTab);
    await view.userEvent.click(screen.getByRole("button", { name: "Minimise" }));
    expect(screen.getByRole("button", { name: /Party chat/, pressed: false })).not.toHaveTextContent("3");
  });
});

describe("another player signing in", () => {
  const first = testUser();
  const second: User = { ...testUser(), id: "usr_second", username: "Secondfinder" };
  const friendsOf: Record<string, Friend[]> = {
    [first.id]: [
      { id: "usr_mira", username: "MiraVale", avatarUrl: "", status: "online", iconId: "pi_ember" },
      { id: "usr_tessel", username: "Tessel", avatarUrl: "", status: "online", iconId: "pi_thorn" },
    ],
    [second.id]: [
      { id: "usr_mira", username: "MiraVale", avatarUrl: "", status: "online", iconId: "pi_ember" },
      { id: "usr_corvin", username: "Corvin", avatarUrl: "", status: "online", iconId: "pi_lozenge" },
    ],
  };

  function signInElsewhere(user: User) {
    // The launcher's other window signed in as someone else; this one follows.
    const stored = JSON.stringify(user);
    localStorage.setItem(USER_KEY, stored);
    act(() =>
      window.dispatchEvent(new StorageEvent("storage", { key: USER_KEY, newValue: stored, storageArea: localStorage })),
    );
  }

  async function openChatWithMira(view: ReturnType<typeof renderApp>) {
    const row = (await screen.findByRole("link", { name: /MiraVale/ })).closest(".friends-row") as HTMLElement;
    await view.userEvent.click(within(row).getByRole("button", { name: "Message" }));
  }

  it("drops the first player's friends, tabs and conversations before the second player's arrive", async () => {
    let signedIn = first.id;
    vi.spyOn(backend, "getFriends").mockImplementation(async () => friendsOf[signedIn]);
    const secondConversation = scriptedAnswers<ChatMessage[]>();
    vi.spyOn(backend, "getChatMessages").mockImplementation((friendId) =>
      signedIn === first.id
        ? Promise.resolve([message("only for the first player", friendId, first.id)])
        : secondConversation.load(),
    );
    const view = renderApp({ path: "/friends", user: first });
    await screen.findByText("Tessel");
    await openChatWithMira(view);
    expect(await screen.findByText("only for the first player")).toBeInTheDocument();

    signedIn = second.id;
    signInElsewhere(second);
    expect(screen.queryByText("Tessel")).not.toBeInTheDocument();
    expect(document.querySelector(".chatdock-root")).toBeNull();

    await screen.findByText("Corvin");
    await openChatWithMira(view);
    const panel = screen.getByRole("region", { name: "MiraVale" });
    expect(within(panel).getByText("No messages yet. Say hi.")).toBeInTheDocument();
    expect(screen.queryByText("only for the first player")).not.toBeInTheDocument();
    await waitFor(() => expect(secondConversation.requests).toHaveLength(1));
    await act(async () =>
      secondConversation.requests[0].resolve([message("for the second player", "usr_mira", second.id)]),
    );
    expect(within(panel).getByText("for the second player")).toBeInTheDocument();
  });
});
