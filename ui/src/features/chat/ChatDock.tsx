import { useLayoutEffect, useRef, type RefObject } from "react";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useChatDockData } from "./api/useChatDockData";
import { useChatDock, type ActiveChatTab } from "./ChatDockProvider";
import { ChatPanel } from "./ChatPanel";
import { ChatTabs } from "./ChatTabs";

/** How far the dock's top edge stands above the window's bottom edge, while the dock shows anything. */
export const DOCK_REACH_PROPERTY = "--chatdock-reach";

/** The toasts share the dock's corner; publishing its reach lets the toast stack stand above it. */
function usePublishedReach(dock: RefObject<HTMLElement | null>) {
  // Measured after every render: the dock changes height only when what it shows changes.
  useLayoutEffect(() => {
    if (!dock.current) return;
    const rootStyle = document.documentElement.style;
    rootStyle.setProperty(DOCK_REACH_PROPERTY, `${window.innerHeight - dock.current.getBoundingClientRect().top}px`);
    return () => {
      rootStyle.removeProperty(DOCK_REACH_PROPERTY);
    };
  });
}

export function ChatDock() {
  const { user } = useAuth();
  if (!user) return null;
  // Conversations, unread counts and the party log belong to one player; another one starts from nothing.
  return <PlayerChatDock key={user.id} userId={user.id} />;
}

function PlayerChatDock({ userId }: { userId: string }) {
  const { openFriendIds, active, activeFriendId, partyActive, openFriend, closeFriend, setActive } = useChatDock();
  const dock = useChatDockData(userId);
  const { partyAvailable } = dock;
  const root = useRef<HTMLDivElement>(null);
  usePublishedReach(root);

  if (!partyAvailable && openFriendIds.length === 0) return null;

  const toggle = (tab: NonNullable<ActiveChatTab>) => {
    const isActive = tab.kind === "party" ? partyActive : tab.userId === activeFriendId;
    setActive(isActive ? null : tab);
  };

  return (
    <div className="chatdock-root" ref={root}>
      {active && (activeFriendId || partyAvailable || partyActive) && (
        <ChatPanel
          key={activeFriendId ?? "party"}
          friendId={activeFriendId}
          friend={activeFriendId ? dock.friendById(activeFriendId) : undefined}
          userId={userId}
          messages={activeFriendId ? dock.messagesWith(activeFriendId) : []}
          partyMessages={dock.partyMessages}
          partyLog={dock.partyLog}
          canSend={activeFriendId !== null || partyAvailable}
          isPartyMember={dock.isPartyMember}
          onMinimise={() => setActive(null)}
          onClose={() => activeFriendId && closeFriend(activeFriendId)}
          onOpenFriend={openFriend}
          onSend={(body) => dock.send(activeFriendId, body)}
        />
      )}
      <ChatTabs
        partyAvailable={partyAvailable}
        partyActive={partyActive}
        partyUnread={dock.partyUnread}
        openFriendIds={openFriendIds}
        activeFriendId={activeFriendId}
        friendById={dock.friendById}
        unreadFrom={dock.unreadFrom}
        onToggle={toggle}
        onClose={closeFriend}
      />
    </div>
  );
}
