import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { ProfileIcon } from "@/components/ProfileIcon";
import type { Friend } from "@/lib/backend/types";
import { useFriends } from "@/lib/useFriends";
import { usePartyContext } from "@/features/party";

export const QUICK_INVITE_COLLAPSED_KEY = "quillmere.play.suggestions.collapsed";
export const INVITE_COOLDOWN_MS = 600;
const SKELETON_ROWS = 3;

function readOpen(): boolean {
  try {
    return localStorage.getItem(QUICK_INVITE_COLLAPSED_KEY) === "0";
  } catch {
    return false;
  }
}

function storeOpen(open: boolean): void {
  try {
    localStorage.setItem(QUICK_INVITE_COLLAPSED_KEY, open ? "0" : "1");
  } catch {
    // The list still opens and closes for this visit.
  }
}

function isAvailable(friend: Friend): boolean {
  return friend.status === "online" || friend.status === "in_lobby";
}

export function QuickInvite() {
  const { t, i18n } = useTranslation();
  const { user } = useAuth();
  const { canInvite, isInParty, invite } = usePartyContext();
  const friendList = useFriends();
  // Nobody to suggest when the list cannot be loaded.
  const friends = friendList.loading ? null : friendList.data;
  const [open, setOpen] = useState(readOpen);
  const [coolingDown, setCoolingDown] = useState<ReadonlySet<string>>(new Set());
  const cooldownTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const timers = cooldownTimers.current;
    return () => {
      timers.forEach((timer) => clearTimeout(timer));
      timers.clear();
    };
  }, []);

  const candidates = useMemo(() => {
    const collator = new Intl.Collator(i18n.language);
    return (friends ?? [])
      .filter((friend) => isAvailable(friend) && friend.id !== user?.id && !isInParty(friend.id))
      .sort(
        (a, b) =>
          Number(Boolean(b.isFavorite)) - Number(Boolean(a.isFavorite)) || collator.compare(a.username, b.username),
      );
  }, [friends, user?.id, isInParty, i18n.language]);

  const toggle = (next: boolean) => {
    setOpen(next);
    storeOpen(next);
  };

  const inviteFriend = (friend: Friend) => {
    setCoolingDown((ids) => new Set(ids).add(friend.id));
    const timer = setTimeout(() => {
      cooldownTimers.current.delete(timer);
      setCoolingDown((ids) => {
        const rest = new Set(ids);
        rest.delete(friend.id);
        return rest;
      });
    }, INVITE_COOLDOWN_MS);
    cooldownTimers.current.add(timer);
    void invite({ id: friend.id, username: friend.username, iconId: friend.iconId });
  };

  if (!open) {
    return (
      <div className="play-suggestions">
        <button type="button" className="play-suggestions-pill" onClick={() => toggle(true)}>
          <span className={`play-suggestions-dot${candidates.length > 0 ? " on" : ""}`} aria-hidden="true" />
          {t("party.suggestionsPill")} <span className="play-suggestions-count">{candidates.length}</span>
        </button>
      </div>
    );
  }

  const addTooltip = canInvite ? t("party.invite") : t("party.suggestionLocked");
  return (
    <div className="play-suggestions">
      <section className="play-suggestions-panel" aria-label={t("party.suggestionsTitle")}>
        <div className="play-suggestions-head">
          <div className="play-suggestions-title">{t("party.suggestionsTitle")}</div>
          <div className="play-suggestions-hint">{t("party.suggestionsHintOnline", { count: candidates.length })}</div>
          <button
            type="button"
            className="icon-btn play-suggestions-close"
            title={t("common.close")}
            aria-label={t("common.close")}
            onClick={() => toggle(false)}
          >
            ×
          </button>
        </div>
        {friends === null ? (
          <div className="play-suggestions-list">
            {Array.from({ length: SKELETON_ROWS }, (_, index) => (
              <div key={index} className="skeleton skeleton-row" />
            ))}
          </div>
        ) : candidates.length === 0 ? (
          <p className="play-suggestions-empty">{t("party.suggestionsEmpty")}</p>
        ) : (
          <div className="play-suggestions-list">
            {candidates.map((friend) => (
              <div key={friend.id} className="play-suggestion">
                <span className={`status-dot status-${friend.status}`} aria-hidden="true" />
                {friend.iconId ? (
                  <ProfileIcon iconId={friend.iconId} size="sm" />
                ) : (
                  <span className="letter-avatar" aria-hidden="true">
                    {friend.username.charAt(0).toUpperCase()}
                  </span>
                )}
                <span className="play-suggestion-info">
                  <span className="play-suggestion-name">
                    {friend.isFavorite ? "★ " : ""}
                    {friend.username}
                  </span>
                  <span className={`play-suggestion-tag${friend.isFavorite ? " favorite" : ""}`}>
                    {friend.isFavorite ? t("party.suggestionFavorite") : t("party.suggestionFriend")}
                  </span>
                </span>
                <button
                  type="button"
                  className="play-suggestion-add"
                  title={addTooltip}
                  aria-label={`${addTooltip}: ${friend.username}`}
                  disabled={!canInvite || coolingDown.has(friend.id)}
                  onClick={() => inviteFriend(friend)}
                >
                  +
                </button>
              </div>
            ))}
          </div>
        )}
      </section>
    </div>
  );
}
