import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { useAuth } from "@/lib/providers/AuthProvider";

export type ActiveChatTab = { kind: "friend"; userId: string } | { kind: "party" } | null;

export interface ChatDockContextValue {
  /** Open friend tabs, the most recently opened first. */
  openFriendIds: string[];
  active: ActiveChatTab;
  /** The friend whose conversation is open, if one is. */
  activeFriendId: string | null;
  partyActive: boolean;
  openFriend(userId: string): void;
  closeFriend(userId: string): void;
  openParty(): void;
  setActive(tab: ActiveChatTab): void;
}

const ChatDockContext = createContext<ChatDockContextValue | null>(null);

export function ChatDockProvider({ children }: { children: ReactNode }) {
  const { user } = useAuth();
  const userId = user?.id ?? null;
  const [openFriendIds, setOpenFriendIds] = useState<string[]>([]);
  const [active, setActive] = useState<ActiveChatTab>(null);

  const tabsBelongTo = useRef(userId);
  if (tabsBelongTo.current !== userId) {
    tabsBelongTo.current = userId;
    setOpenFriendIds([]);
    setActive(null);
  }

  const openFriend = useCallback((friendId: string) => {
    setOpenFriendIds((ids) => (ids.includes(friendId) ? ids : [friendId, ...ids]));
    setActive({ kind: "friend", userId: friendId });
  }, []);

  const closeFriend = useCallback((friendId: string) => {
    setOpenFriendIds((ids) => ids.filter((id) => id !== friendId));
    setActive((current) => (current?.kind === "friend" && current.userId === friendId ? null : current));
  }, []);

  const openParty = useCallback(() => setActive({ kind: "party" }), []);

  const value = useMemo(
    () => ({
      openFriendIds,
      active,
      activeFriendId: active?.kind === "friend" ? active.userId : null,
      partyActive: active?.kind === "party",
      openFriend,
      closeFriend,
      openParty,
      setActive,
    }),
    [openFriendIds, active, openFriend, closeFriend, openParty],
  );
  return <ChatDockContext.Provider value={value}>{children}</ChatDockContext.Provider>;
}

export function useChatDock(): ChatDockContextValue {
  const context = useContext(ChatDockContext);
  if (!context) throw new Error("useChatDock must be used within ChatDockProvider");
  return context;
}
