import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ProfileIcon } from "@/components/ProfileIcon";
import type { FriendRequest, PlayerSummary } from "@/lib/backend/types";

/** A titled list of players that shows nothing while it is empty. */
function PlayerSection({ title, children }: { title: string; children: ReactNode[] }) {
  if (children.length === 0) return null;
  return (
    <section className="friends-section">
      <h2 className="section-label">{title}</h2>
      {children}
    </section>
  );
}

interface PlayerRowProps {
  player: Pick<PlayerSummary, "username" | "iconId">;
  /** Extra classes of the row: how the row stands apart from the friends. */
  variant?: string;
  activity: string;
  children: ReactNode;
}

function PlayerRow({ player, variant, activity, children }: PlayerRowProps) {
  return (
    <div className={variant ? `friends-row ${variant}` : "friends-row"}>
      <span className="friends-identity">
        <ProfileIcon iconId={player.iconId} size="sm" />
        <span className="friends-name">{player.username}</span>
      </span>
      <span className="friends-activity">{activity}</span>
      <span className="friends-actions">{children}</span>
    </div>
  );
}

export function IncomingRequests({
  requests,
  onAccept,
  onReject,
}: {
  requests: FriendRequest[];
  onAccept(request: FriendRequest): void;
  onReject(request: FriendRequest): void;
}) {
  const { t } = useTranslation();
  return (
    <PlayerSection title={t("friends.incoming", { count: requests.length })}>
      {requests.map((request) => (
        <PlayerRow key={request.id} player={request.fromUser} activity={t("friends.wantsToAdd")}>
          <button type="button" className="friends-btn friends-btn-reject" onClick={() => onReject(request)}>
            {t("friends.reject")}
          </button>
          <button type="button" className="friends-btn friends-btn-accept" onClick={() => onAccept(request)}>
            {t("friends.accept")}
          </button>
        </PlayerRow>
      ))}
    </PlayerSection>
  );
}

export function OutgoingRequests({
  requests,
  onCancel,
}: {
  requests: FriendRequest[];
  onCancel(request: FriendRequest): void;
}) {
  const { t } = useTranslation();
  return (
    <PlayerSection title={t("friends.outgoing", { count: requests.length })}>
      {requests.map((request) => (
        <PlayerRow key={request.id} player={request.toUser} variant="dim" activity={t("friends.pending")}>
          <button type="button" className="friends-btn" onClick={() => onCancel(request)}>
            {t("common.cancel")}
          </button>
        </PlayerRow>
      ))}
    </PlayerSection>
  );
}

export function BlockedPlayers({
  players,
  onUnblock,
}: {
  players: PlayerSummary[];
  onUnblock(playerId: string): void;
}) {
  const { t } = useTranslation();
  return (
    <PlayerSection title={t("friends.blockedList", { count: players.length })}>
      {players.map((player) => (
        <PlayerRow key={player.id} player={player} variant="blocked" activity={t("friends.status.blocked")}>
          <button type="button" className="friends-btn" onClick={() => onUnblock(player.id)}>
            {t("friends.unblock")}
          </button>
        </PlayerRow>
      ))}
    </PlayerSection>
  );
}
