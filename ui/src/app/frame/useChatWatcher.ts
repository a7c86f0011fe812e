import { useEffect, useRef, useState } from "react";
import { backend } from "@/lib/backend";
import type { ChatThread } from "@/lib/backend/types";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useNotifications } from "@/lib/providers/NotificationProvider";
import { useRealtime } from "@/lib/providers/RealtimeProvider";
import { WATCH_INTERVAL_MS } from "./useFriendRequestWatcher";

/**
 * Keeps the chat threads while signed in and notifies about each last message not seen before that someone else
 * sent and that is still unread. Messages waiting when the user signs in count as new.
 */
export function useChatWatcher(): ChatThread[] {
  const { token, user } = useAuth();
  const userId = user?.id;
  const { subscribe } = useRealtime();
  const { push } = useNotifications();
  const [threads, setThreads] = useState<ChatThread[]>([]);
  const seen = useRef(new Set<string>());

  useEffect(() => {
    seen.current = new Set();
  }, [userId]);

  useEffect(() => {
    if (!token || !userId) return;
    let live = true;
    const refresh = () => {
      backend
        .getChatThreads()
        .then((listed) => {
          if (!live) return;
          setThreads(listed);
          for (const { lastMessage, otherUser, unreadCount } of listed) {
            if (seen.current.has(lastMessage.id)) continue;
            seen.current.add(lastMessage.id);
            const alreadyRead = Boolean(lastMessage.readAt) || unreadCount === 0;
            if (lastMessage.fromId === userId || alreadyRead) continue;
            push({
              kind: "chat_message",
              title: otherUser.username,
              message: lastMessage.body,
              action: { kind: "open_chat", userId: otherUser.id },
            });
          }
        })
        .catch(() => {});
    };
    refresh();
    const timer = setInterval(refresh, WATCH_INTERVAL_MS);
    const unsubscribe = subscribe("chat_message", refresh);
    return () => {
      live = false;
      clearInterval(timer);
      unsubscribe();
    };
  }, [token, userId, subscribe, push]);

  return threads;
}
