import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { backend } from "@/lib/backend";
import { renderWithProviders, testUser } from "@/test/renderApp";
import { notificationsKey, type AppNotification } from "@/lib/providers/notificationStore";
import { NotificationBell } from "./NotificationBell";

const user = testUser();
const key = notificationsKey(user.id);

function store(items: Partial<AppNotification>[]) {
  const full = items.map((item, i) => ({
    id: i + 1,
    kind: "system",
    title: `Title ${i + 1}`,
    message: `Message ${i + 1}`,
    createdAt: Date.now(),
    read: false,
    ...item,
  }));
  localStorage.setItem(key, JSON.stringify(full));
}

function renderBell() {
  const view = renderWithProviders(
    <div>
      <NotificationBell />
      <p>elsewhere</p>
    </div>,
    { user },
  );
  return { ...view, bell: () => screen.getByRole("button", { name: /^Notifications/ }) };
}

describe("notification bell", () => {
  afterEach(() => vi.useRealTimers());

  it("counts 10 unread as 9+ and marks everything read 1.2 s after opening", async () => {
    vi.useFakeTimers();
    store(Array.from({ length: 10 }, () => ({})));
    const { bell } = renderBell();
    expect(bell()).toHaveAccessibleName("Notifications, 10 unread");
    expect(bell()).toHaveTextContent("9+");

    fireEvent.click(bell());
    await act(async () => vi.advanceTimersByTime(1199));
    expect(bell()).toHaveTextContent("9+");
    await act(async () => vi.advanceTimersByTime(1));
    expect(bell()).toHaveAccessibleName("Notifications");
    expect(bell()).not.toHaveTextContent("9+");
    expect(JSON.parse(localStorage.getItem(key)!).every((item: AppNotification) => item.read)).toBe(true);
  });

  it("shows the empty text, and closes on a press outside", () => {
    renderBell();
    fireEvent.click(screen.getByRole("button", { name: "Notifications" }));
    const dropdown = screen.getByRole("region", { name: "Notifications" });
    expect(dropdown).toHaveTextContent("No notifications yet.");
    expect(within(dropdown).queryByRole("button", { name: "Clear all" })).not.toBeInTheDocument();
    fireEvent.mouseDown(screen.getByText("elsewhere"));
    expect(screen.queryByRole("region")).not.toBeInTheDocument();
  });

  it("lists entries with their icon and age, and clears them", () => {
    store([
      { kind: "purchase", title: "Purchased", message: "Tide added.", createdAt: Date.now() - 2 * 3600_000 },
      { kind: "match_result", title: "Victory", message: "+18 LP", createdAt: Date.now() - 30_000 },
    ]);
    const { bell } = renderBell();
    fireEvent.click(bell());
    const entries = screen.getAllByRole("listitem");
    expect(entries[0]).toHaveTextContent("✦Purchased2hTide added.");
    expect(entries[1]).toHaveTextContent("▶Victoryjust now+18 LP");
    fireEvent.click(screen.getByRole("button", { name: "Clear all" }));
    expect(screen.getByText("No notifications yet.")).toBeInTheDocument();
  });

  it("answers a friend request from its entry and keeps the entry when the answer fails", async () => {
    store([
      { kind: "friend_request", action: { kind: "friend_request", requestId: "fr_ok" } },
      { kind: "friend_request", action: { kind: "friend_request", requestId: "fr_fail" } },
    ]);
    const accept = vi.spyOn(backend, "acceptFriendRequest").mockResolvedValue(undefined);
    const reject = vi.spyOn(backend, "rejectFriendRequest").mockRejectedValue(new Error("HTTP 500"));
    const { bell } = renderBell();
    fireEvent.click(bell());
    const [first, second] = screen.getAllByRole("listitem");

    fireEvent.click(within(second).getByRole("button", { name: "Reject" }));
    expect(within(second).getByRole("button", { name: "Reject" })).toBeDisabled();
    await waitFor(() => expect(within(second).getByRole("button", { name: "Reject" })).toBeEnabled());
    expect(reject).toHaveBeenCalledWith("fr_fail");

    fireEvent.click(within(first).getByRole("button", { name: "Accept" }));
    await waitFor(() => expect(screen.getAllByRole("listitem")).toHaveLength(1));
    expect(accept).toHaveBeenCalledWith("fr_ok");
    expect(screen.getByRole("listitem")).toBe(second);
    accept.mockRestore();
    reject.mockRestore();
  });

  it("removes a chat entry and closes when it is clicked", () => {
    store([
      { kind: "chat_message", title: "MiraVale", message: "gg", action: { kind: "open_chat", userId: "usr_mira" } },
    ]);
    const { bell } = renderBell();
    fireEvent.click(bell());
    fireEvent.click(screen.getByRole("button", { name: /MiraVale/ }));
    expect(screen.queryByRole("region")).not.toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem(key)!)).toEqual([]);
  });
});
