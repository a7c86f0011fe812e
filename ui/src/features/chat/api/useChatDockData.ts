import { useCallback, useEffect } from "react";
import { useRealtime } from "@/lib/providers/RealtimeProvider";
import { backend } from "@/lib/backend";
import type { ChatMessage, Friend, PartyMessage } from "@/lib/backend/types";
import { useFriends } from "@/lib/useFriends";
import { usePartyContext, type PartyMemberView } from "@/features/party";
import type { PartyLogEntry } from "../chatRules";
import { useChatDock } from "../ChatDockProvider";
import { usePageVisible } from "@/lib/usePageVisible";
import { usePartyLog } from "../usePartyLog";
import { usePartyTab } from "../usePartyTab";
import { useDirectChats } from "./useDirectChats";
import { usePartyChat } from "./usePartyChat";

export const FRIEND_LIST_REFRESH_MS = 30_000;

const NO_FRIENDS: Friend[] = [];
const NO_MESSAGES: ChatMessage[] = [];

export interface ChatDockData {
  friendById(friendId: string): Friend | undefined;
  messagesWith(friendId: string): ChatMessage[];
  unreadFrom(friendId: string): number;
  partyMessages: PartyMessage[];
  partyUnread: number;
  partyLog: PartyLogEntry[];
  /** True while the party has someone besides the user to talk to. */
  partyAvailable: boolean;
  isPartyMember(userId: string): boolean;
  /** Sends to the friend, or to the party when there is none; a refusal is thrown. */
  send(friendId: string | null, body: string): Promise<void>;
}

/**
 * The friends named on the tabs: loaded every FRIEND_LIST_REFRESH_MS while the page is visible, and at once when a
 * tab opens for a friend the list does not know yet.
 */
function useTabFriends(openFriendIds: string[], pageVisible: boolean) {
  const friends = useFriends({ refreshMs: FRIEND_LIST_REFRESH_MS, enabled: pageVisible });
  const list = friends.data ?? NO_FRIENDS;
  const opensUnknownFriend = openFriendIds.some((id) => !list.some((friend) => friend.id === id));
  const { reload, setData } = friends;
  useEffect(() => {
    if (opensUnknownFriend) reload();
  }, [opensUnknownFriend, reload]);
  const forget = useCallback(
    (friendId: string) => setData((known) => known?.filter((friend) => friend.id !== friendId)),
    [setData],
  );
  return { list, forget };
}

function joinedMembersOf(members: PartyMemberView[] | undefined): PartyMemberView[] {
  return members?.filter((member) => member.state === "joined") ?? [];
}

/**
 * Everything the chat dock shows for one signed-in user: the friends on its tabs, their conversations and the
 * party's. It also keeps the tabs in step with the party and with friendships that end.
 */
export function useChatDockData(userId: string): ChatDockData {
  const { subscribe } = useRealtime();
  const { party } = usePartyContext();
  const { openFriendIds, activeFriendId, partyActive, closeFriend } = useChatDock();
  const joinedMembers = joinedMembersOf(party?.members);
  const partyAvailable = joinedMembers.length > 1;

  // A conversation counts as read only while the player can see it: the window may be hidden in the tray with the
  // dock still open on it.
  const pageVisible = usePageVisible();
  const friends = useTabFriends(openFriendIds, pageVisible);
  const direct = useDirectChats(userId, pageVisible ? activeFriendId : null);
  const partyChat = usePartyChat(partyActive && pageVisible);
  const partyLog = usePartyLog(party, joinedMembers);
  usePartyTab(partyAvailable, joinedMembers.length);

  const forgetFriend = friends.forget;
  const forgetConversation = direct.forget;
  useEffect(
    () =>
      subscribe("friend_removed", (event) => {
        const gone = event.otherId;
        if (!gone) return;
        closeFriend(gone);
        forgetFriend(gone);
        forgetConversation(gone);
      }),
    [subscribe, closeFriend, forgetFriend, forgetConversation],
  );

  return {
    friendById: (friendId) => friends.list.find((friend) => friend.id === friendId),
    messagesWith: (friendId) => direct.messages[friendId] ?? NO_MESSAGES,
    unreadFrom: (friendId) => direct.unread[friendId] ?? 0,
    partyMessages: partyChat.messages,
    partyUnread: partyChat.unread,
    partyLog,
    partyAvailable,
    isPartyMember: (memberId) => joinedMembers.some((member) => member.userId === memberId),
    send: async (friendId, body) => {
      if (friendId) direct.addSent(await backend.sendChatMessage(friendId, body));
      else partyChat.addSent(await backend.sendPartyMessage(body));
    },
  };
}
