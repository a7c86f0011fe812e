import * as v from "valibot";

const NOTIFICATION_KINDS = [
  "friend_request",
  "friend_accepted",
  "chat_message",
  "match_result",
  "purchase",
  "system",
] as const;
export type NotificationKind = (typeof NOTIFICATION_KINDS)[number];

export type NotificationAction = { kind: "friend_request"; requestId: string } | { kind: "open_chat"; userId: string };

export interface AppNotification {
  id: number;
  kind: NotificationKind;
  title: string;
  message: string;
  /** Milliseconds since the epoch. */
  createdAt: number;
  read: boolean;
  action?: NotificationAction;
}

export interface NotificationInput {
  kind: NotificationKind;
  title: string;
  message: string;
  action?: NotificationAction;
}

export const MAX_NOTIFICATIONS = 20;
export const NOTIFICATIONS_KEY_PREFIX = "quillmere.notifications.";

export function notificationsKey(userId: string): string {
  return NOTIFICATIONS_KEY_PREFIX + userId;
}

function dedupeKey(action: NotificationAction | undefined): string | null {
  if (!action) return null;
  return action.kind === "friend_request" ? `fr:${action.requestId}` : `chat:${action.userId}`;
}

const NotificationSchema: v.GenericSchema<unknown, AppNotification> = v.object({
  id: v.pipe(v.number(), v.finite()),
  kind: v.picklist(NOTIFICATION_KINDS),
  title: v.string(),
  message: v.string(),
  createdAt: v.pipe(v.number(), v.finite()),
  read: v.boolean(),
  action: v.optional(
    v.variant("kind", [
      v.object({ kind: v.literal("friend_request"), requestId: v.string() }),
      v.object({ kind: v.literal("open_chat"), userId: v.string() }),
    ]),
  ),
});

/** A stored entry the list can show; an unusable one (damaged, or stored by another page) is left out. */
function parseNotification(value: unknown): AppNotification[] {
  const parsed = v.safeParse(NotificationSchema, value);
  return parsed.success ? [parsed.output] : [];
}

/** Parses a stored list; null when the stored text is unusable (after saying why on the console). */
function parseStored(raw: string): AppNotification[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    console.warn("[notifications] failed to parse stored notifications, discarding");
    return null;
  }
  if (!Array.isArray(parsed)) {
    console.warn("[notifications] stored value is not an array, discarding");
    return null;
  }
  return parsed.slice(0, MAX_NOTIFICATIONS).flatMap(parseNotification);
}

function largestId(items: AppNotification[]): number {
  return items.reduce((largest, item) => Math.max(largest, item.id), 0);
}

/**
 * One user's notification list, kept in memory and mirrored to local storage on every change.
 * Without a storage key (nobody signed in) the list stays empty and nothing is stored.
 */
export class NotificationStore {
  private items: AppNotification[] = [];
  private lastId = 0;
  private readonly listeners = new Set<() => void>();

  constructor(
    readonly storageKey: string | null,
    private readonly now: () => number = Date.now,
  ) {
    if (!storageKey) return;
    const raw = localStorage.getItem(storageKey);
    if (raw === null) return;
    const stored = parseStored(raw);
    if (stored === null) {
      localStorage.removeItem(storageKey);
      return;
    }
    this.items = stored;
    this.lastId = largestId(stored);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): AppNotification[] => this.items;

  push(input: NotificationInput): number {
    const id = ++this.lastId;
    if (!this.storageKey) return id;
    const key = dedupeKey(input.action);
    if (key !== null && this.items.some((item) => dedupeKey(item.action) === key)) return id;
    const entry: AppNotification = { id, ...input, createdAt: this.now(), read: false };
    this.change([entry, ...this.items].slice(0, MAX_NOTIFICATIONS));
    return id;
  }

  remove(id: number): void {
    this.changeIfDifferent(this.items.filter((item) => item.id !== id));
  }

  removeByRequestId(requestId: string): void {
    this.changeIfDifferent(
      this.items.filter((item) => !(item.action?.kind === "friend_request" && item.action.requestId === requestId)),
    );
  }

  markAllRead(): void {
    if (this.items.every((item) => item.read)) return;
    this.change(this.items.map((item) => (item.read ? item : { ...item, read: true })));
  }

  clear(): void {
    this.change([]);
  }

  /** Takes over what another window stored under this user's key; null means the key was removed. */
  adoptExternal(raw: string | null): void {
    const adopted = raw === null ? [] : (parseStored(raw) ?? []);
    this.items = adopted;
    this.lastId = Math.max(this.lastId, largestId(adopted));
    this.notify();
  }

  private changeIfDifferent(next: AppNotification[]): void {
    if (next.length !== this.items.length) this.change(next);
  }

  private change(next: AppNotification[]): void {
    this.items = next;
    if (this.storageKey) {
      try {
        localStorage.setItem(this.storageKey, JSON.stringify(next));
      } catch {
        // A full or unavailable storage keeps the list for this session rather than losing the change.
      }
    }
    this.notify();
  }

  private notify(): void {
    this.listeners.forEach((listener) => listener());
  }
}
