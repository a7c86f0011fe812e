import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Navigate, useNavigate, useParams } from "react-router";
import { useAuth } from "../../app/providers/AuthProvider";
import { useToast } from "../../app/providers/ToastProvider";
import { ProfileIcon } from "../../components/ProfileIcon";
import { RankBadge } from "../../components/RankBadge";
import { RankLabel } from "../../components/RankLabel";
import { backend, errorMessage, errorStatus, isBackendRequired } from "../../lib/backend";
import type { PlayerProfile } from "../../lib/backend/types";
import { knownPresence } from "./socialFailure";

type Relation = "self" | "friend" | "stranger";
type Loaded = { state: "loading" } | { state: "notFound" } | { state: "shown"; profile: PlayerProfile; relation: Relation };

async function relationOf(profile: PlayerProfile, userId: string | undefined): Promise<Relation> {
  if (profile.relation !== undefined) {
    return profile.relation === "self" || profile.relation === "friend" ? profile.relation : "stranger";
  }
  if (profile.id === userId) return "self";
  const friends = await backend.getFriends().catch(() => []);
  return friends.some((friend) => friend.id === profile.id) ? "friend" : "stranger";
}

export function PlayerScreen() {
  const { userId = "" } = useParams();
  const { user } = useAuth();
  if (userId === user?.id) return <Navigate to="/profile" replace />;
  return <PlayerPage key={userId} playerId={userId} />;
}

function PlayerPage({ playerId }: { playerId: string }) {
  const { t, i18n } = useTranslation();
  const { user } = useAuth();
  const toast = useToast();
  const navigate = useNavigate();
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [busy, setBusy] = useState(false);
  const ownId = user?.id;

  useEffect(() => {
    let live = true;
    backend
      .getPlayerProfile(playerId)
      .then(async (profile) => {
        const relation = await relationOf(profile, ownId);
        if (live) setLoaded({ state: "shown", profile, relation });
      })
      .catch((error: unknown) => {
        if (!live) return;
        if (!isBackendRequired(error) && errorStatus(error) !== 404) {
          toast.push({ kind: "error", message: t("player.loadError") });
        }
        setLoaded({ state: "notFound" });
      });
    return () => {
      live = false;
    };
  }, [playerId, ownId, toast, t]);

  if (loaded.state === "loading") return <p className="empty-state">{t("common.loading")}…</p>;
  if (loaded.state === "notFound") {
    return (
      <div className="profile-not-found">
        <p>{t("player.notFound")}</p>
        <button type="button" className="btn btn-secondary" onClick={() => void navigate(-1)}>
          {t("common.back")}
        </button>
      </div>
    );
  }

  const { profile, relation } = loaded;
  const number = new Intl.NumberFormat(i18n.language);
  const xpPercent = Math.round((profile.xp / Math.max(1, profile.xpToNext)) * 100);
  const presence = knownPresence(profile.status);

  const run = async (action: () => Promise<void>, fallback: string) => {
    setBusy(true);
    try {
      await action();
    } catch (error) {
      toast.push({ kind: "error", message: errorMessage(error) ?? fallback });
    } finally {
      setBusy(false);
    }
  };

  const sendRequest = () =>
    run(async () => {
      const request = await backend.sendFriendRequest(profile.username);
      toast.push({ kind: "success", message: t("friends.requestSent", { name: request.toUser.username }) });
    }, t("friends.errorSendRequest"));

  const removeFriend = () =>
    run(async () => {
      await backend.removeFriend(profile.id);
      toast.push({ kind: "info", message: t("friends.removed") });
      setLoaded({ state: "shown", profile, relation: "stranger" });
    }, t("friends.errorGeneric"));

  const block = () =>
    run(async () => {
      await backend.blockPlayer(profile.id);
      toast.push({ kind: "info", message: t("friends.blocked") });
      void navigate("/friends");
    }, t("friends.errorGeneric"));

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
        <div className="profile-stat">
          <span className="section-label profile-stat-label">{t("profile.level")}</span>
          <span className="profile-stat-value">{profile.level}</span>
          <div className="profile-xp" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={xpPercent}>
            <div className="profile-xp-fill" style={{ width: `${Math.min(100, Math.max(0, xpPercent))}%` }} />
          </div>
          <span className="profile-xp-text">
            {number.format(profile.xp)} / {number.format(profile.xpToNext)} XP
          </span>
        </div>
        <div className="profile-stat">
          <span className="section-label profile-stat-label">{t("profile.rank")}</span>
          <div className="profile-rank">
            <RankBadge tier={profile.rank.tier} size={56} />
            <div className="profile-rank-text">
              <RankLabel tier={profile.rank.tier} division={profile.rank.division} />
              <span className="profile-lp">{number.format(profile.rank.lp)} LP</span>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
