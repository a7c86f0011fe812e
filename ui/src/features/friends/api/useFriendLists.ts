import { useTranslation } from "react-i18next";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend } from "@/lib/backend";
import type { Friend, FriendRequest, PlayerSummary, RequestLists } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";
import { useSocialFailureToast } from "../socialFailure";
import { useFriends } from "@/lib/useFriends";

export const FRIENDS_REFRESH_MS = 20_000;

const NO_REQUESTS: RequestLists<FriendRequest> = { incoming: [], outgoing: [] };

export interface FriendLists {
  friends: Friend[];
  requests: RequestLists<FriendRequest>;
  blocked: PlayerSummary[];
  /** False until every list has been answered or has failed once. */
  loaded: boolean;
  reload(): void;
  accept(request: FriendRequest): Promise<void>;
  reject(request: FriendRequest): Promise<void>;
  cancel(request: FriendRequest): Promise<void>;
  removeFriend(friendId: string): Promise<void>;
  block(playerId: string): Promise<void>;
  unblock(playerId: string): Promise<void>;
}

/**
 * The Friends screen's lists, asked again every FRIENDS_REFRESH_MS and after every change. A list that fails to
 * load keeps what is shown. Accepting and dropping requests show at once and are taken back when the server refuses.
 */
export function useFriendLists(): FriendLists {
  const { t } = useTranslation();
  const { push } = useToast();
  const failure = useSocialFailureToast();
  const polled = { refreshMs: FRIENDS_REFRESH_MS };
  const friends = useFriends(polled);
  const requests = useQuery(["friendRequests"], () => backend.getFriendRequests(), polled);
  const blocked = useQuery(["blockedPlayers"], () => backend.getBlockedPlayers(), polled);
  const friendList = friends.data ?? [];

  const reload = () => {
    friends.reload();
    requests.reload();
    blocked.reload();
  };

  const changeRequests = (change: (lists: RequestLists<FriendRequest>) => RequestLists<FriendRequest>) =>
    requests.setData((lists) => change(lists ?? NO_REQUESTS));

  const accept = async (request: FriendRequest) => {
    const sender = request.fromUser;
    const added = !friendList.some((friend) => friend.id === sender.id);
    changeRequests((lists) => ({ ...lists, incoming: lists.incoming.filter((entry) => entry.id !== request.id) }));
    if (added) {
      friends.setData((list = []) => [
        ...list,
        { id: sender.id, username: sender.username, avatarUrl: "", status: "online", iconId: sender.iconId },
      ]);
    }
    try {
      await backend.acceptFriendRequest(request.id);
      push({ kind: "success", message: t("friends.requestAccepted", { name: sender.username }) });
      reload();
    } catch (error) {
      changeRequests((lists) => ({ ...lists, incoming: [...lists.incoming, request] }));
      if (added) friends.setData((list = []) => list.filter((friend) => friend.id !== sender.id));
      failure(error);
    }
  };

  const drop = async (request: FriendRequest, side: keyof RequestLists<FriendRequest>) => {
    changeRequests((lists) => ({ ...lists, [side]: lists[side].filter((entry) => entry.id !== request.id) }));
    try {
      await (side === "incoming" ? backend.rejectFriendRequest(request.id) : backend.cancelFriendRequest(request.id));
      reload();
    } catch (error) {
      changeRequests((lists) => ({ ...lists, [side]: [...lists[side], request] }));
      failure(error);
    }
  };

  const confirm = async (change: Promise<void>, doneText: string) => {
    try {
      await change;
      push({ kind: "info", message: doneText });
      reload();
    } catch (error) {
      failure(error);
    }
  };

  return {
    friends: friendList,
    requests: requests.data ?? NO_REQUESTS,
    blocked: blocked.data ?? [],
    loaded: !friends.loading && !requests.loading && !blocked.loading,
    reload,
    accept,
    reject: (request) => drop(request, "incoming"),
    cancel: (request) => drop(request, "outgoing"),
    removeFriend: (friendId) => confirm(backend.removeFriend(friendId), t("friends.removed")),
    block: (playerId) => confirm(backend.blockPlayer(playerId), t("friends.blocked")),
    unblock: (playerId) => confirm(backend.unblockPlayer(playerId), t("friends.unblocked")),
  };
}
