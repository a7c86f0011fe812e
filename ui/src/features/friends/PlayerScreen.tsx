import { useTranslation } from "react-i18next";
import { Navigate, useNavigate, useParams } from "react-router";
import { useAuth } from "@/lib/providers/AuthProvider";
import { LevelStat } from "@/components/LevelStat";
import { ProfileIcon } from "@/components/ProfileIcon";
import { RankBadge } from "@/components/RankBadge";
import { RankLabel } from "@/components/RankLabel";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { usePlayerPage } from "./api/usePlayerPage";
import { knownPresence } from "@quillmere/common/records";

export function PlayerScreen() {
  const { userId = "" } = useParams();
  const { user } = useAuth();
  if (userId === user?.id) return <Navigate to="/profile" replace />;
  return <PlayerPage key={userId} playerId={userId} />;
}

function PlayerPage({ playerId }: { playerId: string }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const page = usePlayerPage(playerId, () => void navigate("/friends"));
  const { shown, busy, sendRequest, removeFriend, block } = page;

  if (page.loading) return <p className="empty-state">{t("common.loading")}…</p>;
  if (!shown) {
    return (
      <div className="profile-not-found">
        <p>{t("player.notFound")}</p>
        <button type="button" className="btn btn-secondary" onClick={() => void navigate(-1)}>
          {t("common.back")}
        </button>
      </div>
    );
  }

  const { profile, relation } = shown;
  const number = new Intl.NumberFormat(i18n.language);
  const presence = knownPresence(profile.status);

  return (
    <div className="profile-root">
      <header className="profile-header">
        <ProfileIcon iconId={profile.iconId} size="xl" level={profile.level} glow />
        <div className="profile-identity">
          <h1 className="profile-name">{profile.username}</h1>
          <div className="profile-meta">
            <span className={`status-badge status-${presence}`}>{t(`friends.status.${presence}`)}</span>
            {profile.region && ` · ${t(`settings.regionOptions.${profile.region}`, { defaultValue: profile.region })}`}
          </div>
          {profile.bio && <p className="profile-bio">{profile.bio}</p>}
        </div>
        <div className="profile-actions">
          {relation === "stranger" && (
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void sendRequest()}>
              {t("friends.invite")}
            </button>
          )}
          {relation === "pending" && (
            <button type="button" className="btn btn-secondary" disabled>
              {t("friends.pending")}
            </button>
          )}
          {relation === "friend" && (
            <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void removeFriend()}>
              {t("friends.remove")}
            </button>
          )}
          <button type="button" className="btn btn-danger" disabled={busy} onClick={() => void block()}>
            {t("friends.block")}
          </button>
        </div>
      </header>
      <div className="profile-stats">
        <LevelStat level={profile.level} xp={profile.xp} xpToNext={profile.xpToNext} />
        <div className="profile-stat">
          <span className="section-label profile-stat-label">{t("profile.rank")}</span>
          <div className="profile-rank">
            <RankBadge tier={profile.rank.tier} size={56} />
            <div className="profile-rank-text">
              <RankLabel tier={profile.rank.tier} division={profile.rank.division} />
              <span className="profile-lp">
                {number.format(profile.rank.lp)} {FIXED_TEXTS.lp}
              </span>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
