import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import type { Friend } from "@/lib/backend/types";
import { useFriendLists } from "./api/useFriendLists";
import { AddFriendBox } from "./AddFriendBox";
import { FriendGroups } from "./FriendGroups";
import { BlockedPlayers, IncomingRequests, OutgoingRequests } from "./PlayerLists";
import { ReportDialog } from "./ReportDialog";
import { useSocialFailureToast } from "./socialFailure";

export function FriendsScreen() {
  const { user } = useAuth();
  // The lists, the open menu and the search belong to the signed-in player; another one starts from nothing.
  return <FriendsPage key={user?.id} />;
}

function FriendsPage() {
  const { t } = useTranslation();
  const lists = useFriendLists();
  const failure = useSocialFailureToast();
  const [reporting, setReporting] = useState<Friend | null>(null);

  return (
    <div className="friends-root">
      <h1 className="friends-title">{t("friends.title")}</h1>
      <AddFriendBox onSent={lists.reload} onFailure={(error) => failure(error, t("friends.errorSendRequest"))} />
      <IncomingRequests
        requests={lists.requests.incoming}
        onAccept={(request) => void lists.accept(request)}
        onReject={(request) => void lists.reject(request)}
      />
      <OutgoingRequests requests={lists.requests.outgoing} onCancel={(request) => void lists.cancel(request)} />
      <FriendGroups
        friends={lists.friends}
        loaded={lists.loaded}
        onRemove={(friendId) => void lists.removeFriend(friendId)}
        onBlock={(friendId) => void lists.block(friendId)}
        onReport={setReporting}
      />
      <BlockedPlayers players={lists.blocked} onUnblock={(playerId) => void lists.unblock(playerId)} />
      {reporting && (
        <ReportDialog player={reporting} onClose={() => setReporting(null)} onFailure={(error) => failure(error)} />
      )}
    </div>
  );
}
