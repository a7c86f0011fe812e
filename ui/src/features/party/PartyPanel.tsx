import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { useAuth } from "@/lib/providers/AuthProvider";
import { ProfileIcon } from "@/components/ProfileIcon";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { PartyInvite } from "@/lib/backend/types";
import { usePartyContext, type PartyMemberView } from "./PartyProvider";

export function MemberAvatar({ iconId, name }: { iconId: string | undefined; name: string }) {
  if (iconId) return <ProfileIcon iconId={iconId} size="sm" />;
  return (
    <span className="letter-avatar" aria-hidden="true">
      {name.charAt(0).toUpperCase()}
    </span>
  );
}

export function PartyPanel() {
  const { t } = useTranslation();
  const { user } = useAuth();
  const { party, incomingInvites, loadFailed, removeMember, leave, refresh } = usePartyContext();
  if (!party) return null;

  const slots = Array.from({ length: party.maxSize }, (_, index) => party.members[index] ?? null);
  // Only the leader may send someone away.
  const userLeads = party.members.some((member) => member.userId === user?.id && member.isLeader);

  return (
    <section className="party-panel" aria-label={t("party.title")}>
      {incomingInvites.length > 0 && <IncomingInvites invites={incomingInvites} />}
      <div className="party-head">
        <span className="party-title">{t("party.title")}</span>
        <span className="party-count">
          {party.members.length}/{party.maxSize}
        </span>
      </div>
      {loadFailed && (
        <div className="party-load-error" role="status">
          <span>{t("party.loadError")}</span>
          <button type="button" className="party-retry" onClick={() => void refresh()}>
            {t("party.retry")}
          </button>
        </div>
      )}
      <div className="party-slots">
        {slots.map((member, index) =>
          member ? (
            <PartySlot
              key={member.userId}
              member={member}
              removable={userLeads && member.userId !== user?.id}
              onRemove={() => void removeMember(member.userId)}
            />
          ) : (
            <Link key={`empty-${index}`} to="/friends" className="party-slot-empty">
              <span className="party-slot-plus" aria-hidden="true">
                +
              </span>
              {t("party.invite")}
            </Link>
          ),
        )}
      </div>
      {party.members.length > 1 && (
        <button type="button" className="party-dissolve" onClick={() => void leave()}>
          {t("party.dissolve")}
        </button>
      )}
    </section>
  );
}

function PartySlot({
  member,
  removable,
  onRemove,
}: {
  member: PartyMemberView;
  removable: boolean;
  onRemove: () => void;
}) {
  const { t } = useTranslation();
  const stateText =
    member.state === "invited" ? t("play.invitedDots") : member.isLeader ? t("party.leader") : t("party.ready");
  return (
    <div className={`party-slot${member.state === "invited" ? " invited" : ""}`}>
      <span className="party-slot-avatar">
        <MemberAvatar iconId={member.iconId} name={member.username} />
        {member.isLeader && (
          <span className="party-slot-crown" aria-hidden="true">
            ♛
          </span>
        )}
      </span>
      <span className="party-slot-info">
        <span className="party-slot-name">{member.username}</span>
        <span className="party-slot-state">{stateText}</span>
      </span>
      {removable && (
        <button
          type="button"
          className="icon-btn party-slot-remove"
          title={FIXED_TEXTS.remove}
          aria-label={FIXED_TEXTS.remove}
          onClick={onRemove}
        >
          ×
        </button>
      )}
    </div>
  );
}

function IncomingInvites({ invites }: { invites: PartyInvite[] }) {
  const { t } = useTranslation();
  const { acceptInvite, rejectInvite } = usePartyContext();
  const [answering, setAnswering] = useState<string | null>(null);
  // Guards against a second click before the disabled state has rendered.
  const busy = useRef(false);

  const answer = async (invite: PartyInvite, accept: boolean) => {
    if (busy.current) return;
    busy.current = true;
    setAnswering(invite.id);
    try {
      await (accept ? acceptInvite(invite.id) : rejectInvite(invite.id));
    } finally {
      busy.current = false;
      setAnswering(null);
    }
  };

  return (
    <div className="party-invites">
      <div className="party-invites-head">{t("party.incomingSection", { count: invites.length })}</div>
      {invites.map((invite) => (
        <div key={invite.id} className="party-invite">
          <ProfileIcon iconId={invite.fromUser.iconId} size="sm" />
          <span className="party-invite-name">{invite.fromUser.username}</span>
          <button
            type="button"
            className="icon-btn party-invite-reject"
            title={t("party.reject")}
            aria-label={t("party.reject")}
            disabled={answering === invite.id}
            onClick={() => void answer(invite, false)}
          >
            ×
          </button>
          <button
            type="button"
            className="party-invite-accept"
            disabled={answering === invite.id}
            onClick={() => void answer(invite, true)}
          >
            {t("party.accept")}
          </button>
        </div>
      ))}
    </div>
  );
}
