import { useEffect, useRef, useState } from "react";
import { i18n } from "@/i18n";
import { backend } from "@/lib/backend";
import type { FriendRequest } from "@/lib/backend/types";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useNotifications } from "@/lib/providers/NotificationProvider";
import { useRealtime } from "@/lib/providers/RealtimeProvider";

export const WATCH_INTERVAL_MS = 60_000;

/**
 * Keeps the incoming friend requests while signed in and turns each new one into a notification. Requests already
 * pending when the frame opens count as new; the notification centre's dedupe key keeps that to one entry each.
 */
export function useFriendRequestWatcher(): FriendRequest[] {
  const { token } = useAuth();
  const { subscribe } = useRealtime();
  const { push, removeByRequestId } = useNotifications();
  const [incoming, setIncoming] = useState<FriendRequest[]>([]);
  const seen = useRef(new Set<string>());

  useEffect(() => {
    if (!token) return;
    let live = true;
    const refresh = () => {
      backend
        .getFriendRequests()
        .then(({ incoming: listed }) => {
          if (!live) return;
          setIncoming(listed);
          for (const request of listed) {
            if (seen.current.has(request.id)) continue;
            seen.current.add(request.id);
            push({
              kind: "friend_request",
              title: i18n.t("notifications.friendRequestTitle"),
              message: i18n.t("notifications.friendRequestFrom", { name: request.fromUser.username }),
              action: { kind: "friend_request", requestId: request.id },
            });
          }
          const listedIds = new Set(listed.map((request) => request.id));
          for (const id of seen.current) {
            if (listedIds.has(id)) continue;
            seen.current.delete(id);
            removeByRequestId(id);
          }
        })
        .catch(() => {});
    };
    refresh();
    const timer = setInterval(refresh, WATCH_INTERVAL_MS);
    const unsubscribers = [subscribe("friend_request", refresh), subscribe("friend_accepted", refresh)];
    return () => {
      live = false;
      clearInterval(timer);
      unsubscribers.forEach((unsubscribe) => unsubscribe());
    };
  }, [token, subscribe, push, removeByRequestId]);

  return incoming;
}
