import { useCallback, useEffect, useRef, useState } from "react";
import { useRealtime } from "../../../app/providers/RealtimeProvider";
import { backend } from "../../../lib/backend";
import type { PartyMessage } from "../../../lib/backend/types";
import { useQuery } from "../../../lib/useQuery";
import { CONVERSATION_REFRESH_MS } from "./useDirectChats";

const NO_MESSAGES: PartyMessage[] = [];

export interface PartyChat {
  messages: PartyMessage[];
  /** Messages pushed while the party chat was not open. */
  unread: number;
  addSent(message: PartyMessage): void;
}

/**
 * The party's chat: loaded every CONVERSATION_REFRESH_MS while open, and kept while closed. A pushed message
 * reloads it while open and counts as unread while closed.
 */
export function usePartyChat(open: boolean): PartyChat {
  const { subscribe } = useRealtime();
  const chat = useQuery(["partyMessages"], () => backend.getPartyMessages(), {
    refreshMs: CONVERSATION_REFRESH_MS,
    enabled: open,
  });
  const [unread, setUnread] = useState(0);
  // The push handler is registered once and reads whether the chat is open through this.
  const openNow = useRef(open);
  openNow.current = open;

  useEffect(() => {
    if (open) setUnread(0);
  }, [open]);

  const { reload, setData } = chat;
  useEffect(
    () =>
      subscribe("party_message", () => {
        if (openNow.current) reload();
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
