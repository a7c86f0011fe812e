import { act, screen, waitFor, within } from "@testing-library/react";
import { backend } from "@/lib/backend";
import type { ChatThread, FriendRequest } from "@/lib/backend/types";
import { renderApp, testUser } from "@/test/renderApp";
import { notificationsKey, type AppNotification } from "@/lib/providers/notificationStore";

const me = testUser();
const key = notificationsKey(me.id);

function request(id: string, from: string): FriendRequest {
  return {
    id,
    fromUser: { id: `usr_${from}`, username: from, iconId: "pi_default" },
    toUser: { id: me.id, username: me.username, iconId: me.iconId },
  };
}

function thread(otherId: string, fromId: string, unreadCount: number, readAt?: string): ChatThread {
  return {
    otherUser: { id: otherId, username: `name of ${otherId}` },
    lastMessage: {
      id: `msg_${otherId}`,
      fromId,
      toId: fromId === me.id ? otherId : me.id,
      body: `hello from ${fromId}`,
      createdAt: "2025-01-01T10:00:00Z",
      readAt,
    },
    unreadCount,
  };
}

function storedNotifications(): AppNotification[] {
  return JSON.parse(localStorage.getItem(key) ?? "[]");
}

function friendsBadge() {
  return within(screen.getByRole("link", { name: /Friends/ })).queryByText(/^\d+$/);
}

describe("frame watchers", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("notifies once per pending friend request, across reopening, and drops it once it is gone", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const requests = vi
      .spyOn(backend, "getFriendRequests")
      .mockResolvedValue({ incoming: [request("fr_1", "Mira")], outgoing: [] });

    const first = renderApp({ path: "/play", user: me });
    await waitFor(() => expect(storedNotifications()).toHaveLength(1));
    expect(storedNotifications()[0]).toMatchObject({
      kind: "friend_request",
      title: "Friend request",
      message: "Mira wants to be friends.",
      action: { kind: "friend_request", requestId: "fr_1" },
    });
    expect(friendsBadge()).toHaveTextContent("1");
    first.unmount();

    renderApp({ path: "/play", user: me });
    await waitFor(() => expect(requests).toHaveBeenCalledTimes(2));
    await act(async () => {});
    expect(storedNotifications()).toHaveLength(1);

    requests.mockResolvedValue({ incoming: [], outgoing: [] });
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(requests).toHaveBeenCalledTimes(3);
    expect(storedNotifications()).toEqual([]);
    expect(friendsBadge()).toBeNull();
  });

  it("notifies only about unread messages from others, and counts them on Friends", async () => {
    vi.spyOn(backend, "getChatThreads").mockResolvedValue([
      thread("usr_mira", "usr_mira", 2),
      thread("usr_corvin", me.id, 0),
      thread("usr_tessel", "usr_tessel", 0, "2025-01-01T10:01:00Z"),
    ]);
    renderApp({ path: "/play", user: me });
    await waitFor(() => expect(storedNotifications()).toHaveLength(1));
    expect(storedNotifications()[0]).toMatchObject({
      kind: "chat_message",
      title: "name of usr_mira",
      message: "hello from usr_mira",
      action: { kind: "open_chat", userId: "usr_mira" },
    });
    expect(friendsBadge()).toHaveTextContent("2");
  });

  it("keeps the last lists when a fetch fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const requests = vi
      .spyOn(backend, "getFriendRequests")
      .mockResolvedValue({ incoming: [request("fr_1", "Mira")], outgoing: [] });
    renderApp({ path: "/play", user: me });
    await waitFor(() => expect(friendsBadge()).toHaveTextContent("1"));
    requests.mockRejectedValue(new Error("HTTP 503"));
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(requests).toHaveBeenCalledTimes(2);
    expect(friendsBadge()).toHaveTextContent("1");
    expect(storedNotifications()).toHaveLength(1);
  });
});
