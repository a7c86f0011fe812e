import { createContext, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { useAuth } from "./AuthProvider";
import { NotificationStore, notificationsKey, type AppNotification, type NotificationInput } from "./notificationStore";

export type { AppNotification, NotificationAction, NotificationInput, NotificationKind } from "./notificationStore";

export interface NotificationsApi {
  items: AppNotification[];
  unreadCount: number;
  push(input: NotificationInput): number;
  remove(id: number): void;
  removeByRequestId(requestId: string): void;
  markAllRead(): void;
  clear(): void;
}

const NotificationContext = createContext<NotificationsApi | null>(null);

export function NotificationProvider({ children }: { children: ReactNode }) {
  const { user } = useAuth();
  const userId = user?.id ?? null;
  const store = useMemo(() => new NotificationStore(userId === null ? null : notificationsKey(userId)), [userId]);
  const items = useSyncExternalStore(store.subscribe, store.getSnapshot);

  useEffect(() => {
    const { storageKey } = store;
    if (!storageKey) return;
    // Another window of the launcher writes the same key; the last write wins in both.
    const onStorage = (event: StorageEvent) => {
      if (event.storageArea !== localStorage) return;
      if (event.key === storageKey) store.adoptExternal(event.newValue);
      else if (event.key === null) store.adoptExternal(null);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [store]);

  // The operations keep their identity for as long as the user does, so watchers can depend on them.
  const actions = useMemo(
    () => ({
      push: (input: NotificationInput) => store.push(input),
      remove: (id: number) => store.remove(id),
      removeByRequestId: (requestId: string) => store.removeByRequestId(requestId),
      markAllRead: () => store.markAllRead(),
      clear: () => store.clear(),
    }),
    [store],
  );
  const api = useMemo<NotificationsApi>(
    () => ({ ...actions, items, unreadCount: items.filter((item) => !item.read).length }),
    [actions, items],
  );

  return <NotificationContext.Provider value={api}>{children}</NotificationContext.Provider>;
}

export function useNotifications(): NotificationsApi {
  const api = useContext(NotificationContext);
  if (!api) throw new Error("useNotifications must be used within NotificationProvider");
  return api;
}
