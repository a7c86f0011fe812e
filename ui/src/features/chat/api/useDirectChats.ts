import { useCallback, useEffect, useRef, useState } from "react";
import { useRealtime } from "@/lib/providers/RealtimeProvider";
import { backend } from "@/lib/backend";
import type { ChatMessage } from "@/lib/backend/types";
import { markReadBy } from "../chatRules";

export const CONVERSATION_REFRESH_MS = 5_000;

export interface DirectChats {
  /** Each friend's conversation as last loaded, with the messages sent since. */
  messages: Record<string, ChatMessage[]>;
  /** Messages pushed per friend while their conversation was not being read. */
  unread: Record<string, number>;
  addSent(message: ChatMessage): void;
  forget(friendId: string): void;
}

/**
 * The conversations with friends. The one being read (open in front of the player) is loaded every
 * CONVERSATION_REFRESH_MS and marked read; a pushed message reloads it, or counts as unread from any other friend.
 * A friend's read receipt ticks the user's messages.
 */
export function useDirectChats(userId: string, readingFriendId: string | null): DirectChats {
  const { subscribe } = useRealtime();
  const [messages, setMessages] = useState<Record<string, ChatMessage[]>>({});
  const [unread, setUnread] = useState<Record<string, number>>({});
  // The push handlers are registered once and read the conversation being read through this.
  const readingNow = useRef(readingFriendId);
  readingNow.current = readingFriendId;

  // Polls and pushes overlap; an answer overtaken by a newer request for the same friend is older news.
  const newestRequest = useRef(new Map<string, number>());

  const loadConversation = useCallback((friendId: string) => {
    const request = (newestRequest.current.get(friendId) ?? 0) + 1;
    newestRequest.current.set(friendId, request);
    backend
      .getChatMessages(friendId)
      .then((list) => {
        if (newestRequest.current.get(friendId) === request) setMessages((all) => ({ ...all, [friendId]: list }));
      })
      .catch(() => {});
    backend.markChatRead(friendId).catch(() => {});
    setUnread((counts) => ({ ...counts, [friendId]: 0 }));
  }, []);

  useEffect(() => {
    if (!readingFriendId) return;
    loadConversation(readingFriendId);
    const timer = setInterval(() => loadConversation(readingFriendId), CONVERSATION_REFRESH_MS);
    return () => clearInterval(timer);
  }, [readingFriendId, loadConversation]);

  useEffect(() => {
    const unsubscribers = [
      subscribe("chat_message", (event) => {
        if (event.fromId === readingNow.current) loadConversation(event.fromId);
        else setUnread((counts) => ({ ...counts, [event.fromId]: (counts[event.fromId] ?? 0) + 1 }));
      }),
      subscribe("chat_read", (event) => {
        const reader = event.byId;
        if (!reader) return;
        const now = new Date().toISOString();
        setMessages((all) => (all[reader] ? { ...all, [reader]: markReadBy(all[reader], reader, userId, now) } : all));
      }),
    ];
    return () => unsubscribers.forEach((unsubscribe) => unsubscribe());
  }, [userId, subscribe, loadConversation]);

  const addSent = useCallback(
    (message: ChatMessage) =>
      setMessages((all) => ({ ...all, [message.toId]: [...(all[message.toId] ?? []), message] })),
    [],
  );

  const forget = useCallback((friendId: string) => {
    newestRequest.current.delete(friendId);
    setMessages(({ [friendId]: _dropped, ...rest }) => rest);
    setUnread(({ [friendId]: _dropped, ...rest }) => rest);
  }, []);

  return { messages, unread, addSent, forget };
}
