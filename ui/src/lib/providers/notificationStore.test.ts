import { NotificationStore, notificationsKey, type NotificationInput } from "./notificationStore";

const KEY = notificationsKey("usr_1");

function system(message: string): NotificationInput {
  return { kind: "system", title: "Notice", message };
}

function friendRequest(requestId: string): NotificationInput {
  return {
    kind: "friend_request",
    title: "Friend request",
    message: "Mira wants to be friends.",
    action: { kind: "friend_request", requestId },
  };
}

function stored(key = KEY) {
  return JSON.parse(localStorage.getItem(key) ?? "null");
}

describe("NotificationStore", () => {
  it("keeps only the newest 20 entries, newest first, and stores them under the user's key", () => {
    const store = new NotificationStore(KEY);
    for (let i = 1; i <= 25; i++) store.push(system(`n${i}`));
    const items = store.getSnapshot();
    expect(items).toHaveLength(20);
    expect(items[0]).toMatchObject({ id: 25, message: "n25", read: false });
    expect(items[19]).toMatchObject({ id: 6, message: "n6" });
    expect(stored()).toEqual(items);
  });

  it.each([
    ["friend request", friendRequest("fr_1"), friendRequest("fr_1")],
    [
      "chat sender",
      { kind: "chat_message", title: "Mira", message: "hi", action: { kind: "open_chat", userId: "usr_mira" } },
      { kind: "chat_message", title: "Mira", message: "again", action: { kind: "open_chat", userId: "usr_mira" } },
    ],
  ] as [string, NotificationInput, NotificationInput][])(
    "adds a second entry for the same %s nothing, but still uses up an id",
    (_name, first, second) => {
      const store = new NotificationStore(KEY);
      expect(store.push(first)).toBe(1);
      expect(store.push(second)).toBe(2);
      expect(store.getSnapshot()).toHaveLength(1);
      expect(store.push(system("other"))).toBe(3);
    },
  );

  it("does not dedupe entries without an action, nor different requests", () => {
    const store = new NotificationStore(KEY);
    store.push(system("same"));
    store.push(system("same"));
    store.push(friendRequest("fr_1"));
    store.push(friendRequest("fr_2"));
    expect(store.getSnapshot()).toHaveLength(4);
  });

  it("keeps each user's list apart and continues ids after the largest stored one", () => {
    localStorage.setItem(
      KEY,
      JSON.stringify([
        { id: 7, kind: "system", title: "a", message: "a", createdAt: 1, read: true },
        { id: 12, kind: "system", title: "b", message: "b", createdAt: 2, read: false },
      ]),
    );
    const other = new NotificationStore(notificationsKey("usr_2"));
    expect(other.getSnapshot()).toEqual([]);
    other.push(system("for user 2"));

    const store = new NotificationStore(KEY);
    expect(store.getSnapshot().map((item) => item.id)).toEqual([7, 12]);
    expect(store.push(system("next"))).toBe(13);
    expect(stored(notificationsKey("usr_2"))).toHaveLength(1);
  });

  it("loads at most the first 20 stored entries", () => {
    const many = Array.from({ length: 30 }, (_, i) => ({
      id: 30 - i,
      kind: "system",
      title: "t",
      message: "m",
      createdAt: 0,
      read: false,
    }));
    localStorage.setItem(KEY, JSON.stringify(many));
    expect(new NotificationStore(KEY).getSnapshot().map((item) => item.id)).toEqual(
      many.slice(0, 20).map((item) => item.id),
    );
  });

  it("leaves out stored entries that cannot be shown and keeps the others", () => {
    const good = { id: 3, kind: "system", title: "t", message: "m", createdAt: 0, read: false };
    localStorage.setItem(
      KEY,
      JSON.stringify([
        good,
        { ...good, id: 4, title: { html: "<b>x</b>" } },
        { ...good, id: 5, kind: "ransom" },
        { ...good, id: 6, read: "no" },
        { ...good, id: 7, action: { kind: "open_chat" } },
        { id: 8, kind: "system" },
        null,
      ]),
    );
    expect(new NotificationStore(KEY).getSnapshot()).toEqual([good]);
  });

  it.each([
    ["not a list", '{"id":1}', "[notifications] stored value is not an array, discarding"],
    ["not JSON", "[{oops", "[notifications] failed to parse stored notifications, discarding"],
  ])("discards a stored value that is %s, with a warning", (_name, raw, warning) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(KEY, raw);
    const store = new NotificationStore(KEY);
    expect(store.getSnapshot()).toEqual([]);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(warn).toHaveBeenCalledWith(warning);
    expect(store.push(system("fresh start"))).toBe(1);
    warn.mockRestore();
  });

  it("removes by request id, marks all read and clears, storing each change", () => {
    const store = new NotificationStore(KEY);
    store.push(friendRequest("fr_1"));
    store.push(system("keep"));
    store.removeByRequestId("fr_1");
    expect(store.getSnapshot().map((item) => item.message)).toEqual(["keep"]);
    store.markAllRead();
    expect(stored()).toEqual([expect.objectContaining({ message: "keep", read: true })]);
    store.clear();
    expect(stored()).toEqual([]);
  });

  it("holds nothing while nobody is signed in", () => {
    const store = new NotificationStore(null);
    store.push(system("lost"));
    expect(store.getSnapshot()).toEqual([]);
    expect(localStorage.length).toBe(0);
  });
});
