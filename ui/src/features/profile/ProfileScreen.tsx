import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useIconPicker } from "@/components/IconPicker";
import { LevelStat } from "@/components/LevelStat";
import { LpChange } from "@/components/LpChange";
import { MatchDetailsDialog } from "@/components/MatchDetailsDialog";
import { formatDuration } from "@/lib/formatDuration";
import { ProfileIcon } from "@/components/ProfileIcon";
import { RankBadge } from "@/components/RankBadge";
import { RankLabel } from "@/components/RankLabel";
import { translate } from "@/i18n";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { Match, User } from "@/lib/backend/types";
import { useMatchHistory, type HistoryFilter } from "./api/useMatchHistory";
import { ChangePasswordDialog } from "./ChangePasswordDialog";
import { DeleteAccountDialog } from "./DeleteAccountDialog";
import { EditProfileDialog } from "./EditProfileDialog";
import { formatMatchDate } from "./matchHistory";

const FILTERS: HistoryFilter[] = ["all", "win", "loss"];
const SKELETON_ROWS = 5;

type OpenDialog = "edit" | "password" | "delete" | null;

function MatchRow({ match, onOpen }: { match: Match; onOpen: () => void }) {
  const { t, i18n } = useTranslation();
  const mode = match.mode ?? "normal";
  const ranked = mode === "ranked";
  return (
    <button type="button" className={`match-row outcome-${match.outcome}`} onClick={onOpen}>
      <span className="match-row-outcome">{translate(`matchHistory.outcome.${match.outcome}`)}</span>
      <span>
        <span className={`mode-pill mode-${mode}`}>{translate(`matchHistory.mode.${mode}`, undefined, mode)}</span>
      </span>
      <span className="match-row-date">{formatMatchDate(match.date, i18n.language, t("matchHistory.today"))}</span>
      <span className="kda">
        {match.kda.kills} / <span className="kda-deaths">{match.kda.deaths}</span> / {match.kda.assists}
      </span>
      <span className="match-row-duration">{formatDuration(match.durationSec)}</span>
      {ranked ? <LpChange change={match.lpChange} className="match-row-lp" /> : <span className="match-row-lp" />}
      <span className="match-row-arrow" aria-hidden="true">
        →
      </span>
    </button>
  );
}

function ProfileHeader({ user, onEdit }: { user: User; onEdit: () => void }) {
  const { t } = useTranslation();
  const iconPicker = useIconPicker();
  const region = user.region ? translate(`settings.regionOptions.${user.region}`, undefined, user.region) : "";
  return (
    <header className="profile-header">
      <button type="button" className="profile-avatar-btn" onClick={iconPicker.open}>
        {/* The level beside the name says the same; the button is named by what it does. */}
        <span aria-hidden="true">
          <ProfileIcon iconId={user.iconId} size="xl" level={user.level} glow />
        </span>
        <span className="profile-change">{t("profile.change")}</span>
      </button>
      <div className="profile-identity">
        <h1 className="profile-name">{user.username}</h1>
        <div className="profile-meta">
          {t("profile.iconsOwned", { count: user.ownedIconIds.length })}
          {region && ` · ${region}`}
        </div>
        {user.bio && <p className="profile-bio">{user.bio}</p>}
      </div>
      <div className="profile-actions">
        <button type="button" className="btn btn-secondary" onClick={onEdit}>
          {t("profile.edit")}
        </button>
      </div>
    </header>
  );
}

function ProfileStats({ user }: { user: User }) {
  const { t, i18n } = useTranslation();
  const number = new Intl.NumberFormat(i18n.language);
  return (
    <div className="profile-stats">
      <LevelStat level={user.level} xp={user.xp} xpToNext={user.xpToNext} />
      <div className="profile-stat">
        <span className="section-label profile-stat-label">{t("profile.rank")}</span>
        <div className="profile-rank">
          <RankBadge tier={user.rank.tier} size={64} />
          <div className="profile-rank-text">
            <RankLabel tier={user.rank.tier} division={user.rank.division} />
            <span className="profile-lp">
              {number.format(user.rank.lp)} {FIXED_TEXTS.lp}
            </span>
          </div>
        </div>
      </div>
    </div>
  );
}

function MatchList() {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<HistoryFilter>("all");

  return (
    <section className="profile-section">
      <div className="profile-section-head">
        <h2 className="section-label profile-section-title">{t("profile.recentMatches")}</h2>
        <div className="profile-filters" role="group" aria-label={t("profile.recentMatches")}>
          {FILTERS.map((value) => (
            <button
              key={value}
              type="button"
              className={`profile-filter${value === filter ? " active" : ""}`}
              aria-pressed={value === filter}
              onClick={() => setFilter(value)}
            >
              {t(`profile.filter.${value}`)}
            </button>
          ))}
        </div>
      </div>
      {/* A list per filter: a page still on its way for the last filter has no list left to land in. */}
      <FilteredMatches key={filter} filter={filter} />
    </section>
  );
}

function FilteredMatches({ filter }: { filter: HistoryFilter }) {
  const { t } = useTranslation();
  const history = useMatchHistory(filter);
  const [openMatch, setOpenMatch] = useState<Match | null>(null);

  return (
    <>
      <div className="profile-matches">
        {history.loading ? (
          Array.from({ length: SKELETON_ROWS }, (_, index) => <div key={index} className="skeleton skeleton-row" />)
        ) : history.matches.length === 0 ? (
          <p className="empty-state">{t("profile.noMatches")}</p>
        ) : (
          history.matches.map((match) => <MatchRow key={match.id} match={match} onOpen={() => setOpenMatch(match)} />)
        )}
      </div>
      {!history.loading && history.canLoadMore && (
        <button
          type="button"
          className="btn btn-secondary profile-load-more"
          disabled={history.loadingMore}
          onClick={history.loadMore}
        >
          {history.loadingMore ? t("common.loading") : t("profile.loadMore")}
        </button>
      )}
      {openMatch && <MatchDetailsDialog match={openMatch} onClose={() => setOpenMatch(null)} />}
    </>
  );
}

export function ProfileScreen() {
  const { t } = useTranslation();
  const { user } = useAuth();
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const close = () => setDialog(null);
  if (!user) return null;

  return (
    <section className="profile-root">
      <ProfileHeader user={user} onEdit={() => setDialog("edit")} />
      <ProfileStats user={user} />
      <MatchList />
      <section className="profile-account">
        <h2 className="section-label profile-section-title">{t("account.title")}</h2>
        <div className="profile-account-actions">
          <button type="button" className="btn btn-secondary" onClick={() => setDialog("password")}>
            {t("account.changePassword")}
          </button>
          <button type="button" className="btn btn-danger" onClick={() => setDialog("delete")}>
            {t("deleteAccount.open")}
          </button>
        </div>
      </section>
      {dialog === "edit" && <EditProfileDialog onClose={close} />}
      {dialog === "password" && <ChangePasswordDialog onClose={close} />}
      {dialog === "delete" && <DeleteAccountDialog onClose={close} />}
    </section>
  );
}
