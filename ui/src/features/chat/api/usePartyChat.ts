import { useCallback, useEffect, useRef, useState } from "react";
import { useRealtime } from "@/lib/providers/RealtimeProvider";
import { backend } from "@/lib/backend";
import type { PartyMessage } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";
import { CONVERSATION_REFRESH_MS } from "./useDirectChats";

const NO_MESSAGES: PartyMessage[] = [];

export interface PartyChat {
  messages: PartyMessage[];
  /** Messages pushed while the party chat was not being read. */
  unread: number;
  addSent(message: PartyMessage): void;
}

/**
 * The party's chat: loaded every CONVERSATION_REFRESH_MS while being read (open in front of the player), and kept
 * otherwise. A pushed message reloads it while it is being read and counts as unread otherwise.
 */
export function usePartyChat(reading: boolean): PartyChat {
  const { subscribe } = useRealtime();
  const chat = useQuery(["partyMessages"], () => backend.getPartyMessages(), {
    refreshMs: CONVERSATION_REFRESH_MS,
    enabled: reading,
  });
  const [unread, setUnread] = useState(0);
  // The push handler is registered once and reads whether the chat is being read through this.
  const readingNow = useRef(reading);
  readingNow.current = reading;

  useEffect(() => {
    if (reading) setUnread(0);
  }, [reading]);

  const { reload, setData } = chat;
  useEffect(
    () =>
      subscribe("party_message", () => {
        if (readingNow.current) reload();
        else setUnread((count) => count + 1);
      }),
    [subscribe, reload],
  );

  const addSent = useCallback(
    (message: PartyMessage) => setData((list = NO_MESSAGES) => [...list, message]),
    [setData],
  );

  return { messages: chat.data ?? NO_MESSAGES, unread, addSent };
}
