import { useTranslation } from "react-i18next";
import { Link, useNavigate } from "react-router";
import { ProfileIcon } from "@/components/ProfileIcon";
import type { Friend } from "@/lib/backend/types";
import { useChatDock } from "@/features/chat";
import { usePartyContext } from "@/features/party";
import { knownPresence } from "@quillmere/common/records";

interface FriendRowProps {
  friend: Friend;
  invitable: boolean;
  menuOpen: boolean;
  onMenu(open: boolean): void;
  onRemove(): void;
  onBlock(): void;
  onReport(): void;
}

export function FriendRow({ friend, invitable, menuOpen, onMenu, onRemove, onBlock, onReport }: FriendRowProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { openFriend } = useChatDock();
  const party = usePartyContext();
  const presence = knownPresence(friend.status);
  const reachable = presence === "online" || presence === "in_lobby";
  const menuItem = (label: string, action: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      className={`friends-menu-item${danger ? " danger" : ""}`}
      onClick={() => {
        onMenu(false);
        action();
      }}
    >
      {label}
    </button>
  );

  return (
    <div className="friends-row" onMouseLeave={() => menuOpen && onMenu(false)}>
      <Link to={`/players/${encodeURIComponent(friend.id)}`} className="friends-identity">
        {friend.iconId ? (
          <ProfileIcon iconId={friend.iconId} size="sm" />
        ) : (
          <span className={`status-dot status-${presence}`} aria-hidden="true" />
        )}
        <span className="friends-name">{friend.username}</span>
      </Link>
      <span className="friends-activity">{friend.activity || t(`friends.status.${presence}`)}</span>
      <span className="friends-actions">
        <button
          type="button"
          className="icon-btn"
          title={t("friends.message")}
          aria-label={t("friends.message")}
          onClick={() => openFriend(friend.id)}
        >
          ✉
        </button>
        {party.isInParty(friend.id) ? (
          <button
            type="button"
            className="friends-btn friends-in-party"
            title={t("friends.kickFromPartyHint")}
            onClick={() => void party.removeMember(friend.id)}
          >
            {t("friends.inParty")}
          </button>
        ) : invitable && reachable && party.canInvite ? (
          <button
            type="button"
            className="friends-btn friends-btn-invite"
            onClick={() => void party.invite({ id: friend.id, username: friend.username, iconId: friend.iconId })}
          >
            {t("friends.invite")}
          </button>
        ) : (
          <span className="friends-btn friends-btn-placeholder" aria-hidden="true" />
        )}
        <button
          type="button"
          className="icon-btn"
          title={t("common.more")}
          aria-label={t("common.more")}
          aria-expanded={menuOpen}
          onClick={() => onMenu(!menuOpen)}
        >
          ⋯
        </button>
      </span>
      {menuOpen && (
        <div className="friends-menu" role="menu">
          {menuItem(t("friends.viewProfile"), () => void navigate(`/players/${encodeURIComponent(friend.id)}`))}
          {menuItem(t("friends.message"), () => openFriend(friend.id))}
          {menuItem(t("friends.remove"), onRemove)}
          {menuItem(t("friends.block"), onBlock)}
          {menuItem(t("friends.report"), onReport, true)}
        </div>
      )}
    </div>
  );
}
