import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link, useNavigate } from "react-router";
import { useAuth } from "@/lib/providers/AuthProvider";
import { formatDuration } from "@/lib/formatDuration";
import { formatBytes } from "@/lib/formatTransfer";
import { ProfileIcon } from "@/components/ProfileIcon";
import { RankBadge } from "@/components/RankBadge";
import { RankLabel } from "@/components/RankLabel";
import { useCurrentLanguage } from "@/i18n";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { MatchMode } from "@/lib/backend/types";
import { installSizeText, percentOf, useGameFiles, type GameFiles } from "@/features/gamefiles";
import { readPlayMode, storePlayMode, useLobbyMembers, useQueue, type LobbyMember } from "@/features/queue";
import { findVersionBlocker, isRankedEligible, levelOf, RANKED_MIN_LEVEL, type VersionBlocker } from "./lobbyRules";
import { MatchFoundScene } from "./MatchFoundScene";
import { QuickInvite } from "./QuickInvite";
import { TimerRing } from "./TimerRing";

function MemberAvatar({ member }: { member: LobbyMember }) {
  if (!member.iconId) {
    return (
      <span className="letter-avatar" aria-hidden="true">
        {member.username.charAt(0).toUpperCase()}
      </span>
    );
  }
  return <ProfileIcon iconId={member.iconId} size="xl" level={levelOf(member)} />;
}

function SideSlot({ member, ranked }: { member: LobbyMember | undefined; ranked: boolean }) {
  const { t } = useTranslation();
  if (!member) {
    return (
      <Link to="/friends" className="play-slot empty">
        <span className="play-slot-plus" aria-hidden="true">
          +
        </span>
        {t("party.invite")}
      </Link>
    );
  }
  const invited = member.state === "invited";
  const content = (
    <>
      <MemberAvatar member={member} />
      <span className="play-slot-name">{member.username}</span>
      <span className="play-slot-state">{invited ? t("play.invitedDots") : t("play.ready")}</span>
      {ranked && !invited && levelOf(member) < RANKED_MIN_LEVEL && (
        <span className="play-ineligible" title={t("play.rankedLocked", { level: RANKED_MIN_LEVEL })}>
          {t("play.ineligibleBadge")}
        </span>
      )}
    </>
  );
  if (invited) return <div className="play-slot invited">{content}</div>;
  return (
    <Link to={`/players/${member.userId}`} className="play-slot">
      {content}
    </Link>
  );
}

interface MainButtonText {
  label: string;
  tooltip?: string;
}

function mainButtonText(
  t: ReturnType<typeof useTranslation>["t"],
  invitedCount: number,
  blocker: VersionBlocker,
  rankedBlocked: boolean,
): MainButtonText {
  if (invitedCount > 0)
    return { label: t("play.waitingFor", { count: invitedCount }), tooltip: t("play.partyPending") };
  if (blocker?.kind === "self") {
    const text = t("play.waitingForSelfUpdate");
    return { label: text, tooltip: text };
  }
  if (blocker?.kind === "member") {
    const text = t("play.waitingForMemberUpdate", { name: blocker.name });
    return { label: text, tooltip: text };
  }
  if (rankedBlocked) {
    return { label: t("play.ineligibleBadge"), tooltip: t("play.rankedLocked", { level: RANKED_MIN_LEVEL }) };
  }
  return { label: t("play.findMatch") };
}

function CallToAction({
  gameFiles,
  mainButton,
  mayQueue,
  onFindMatch,
}: {
  gameFiles: GameFiles;
  mainButton: MainButtonText;
  mayQueue: boolean;
  onFindMatch: () => void;
}) {
  const { t } = useTranslation();
  const language = useCurrentLanguage();
  const navigate = useNavigate();
  const { state, matchElapsedSec } = useQueue();
  const files = gameFiles.state;

  if (state.phase === "in_match") {
    return (
      <div className="play-in-match">
        <span className="play-in-match-dot" aria-hidden="true" />
        <span className="play-in-match-title">{t("play.inMatchTitle")}</span>
        <span className="play-in-match-time">{formatDuration(matchElapsedSec)}</span>
        <button type="button" className="play-resume-btn" onClick={() => navigate("/match-loading")}>
          {t("play.resumeMatch")}
        </button>
      </div>
    );
  }
  switch (files.kind) {
    case "notInstalled":
      return (
        <button type="button" className="play-main-btn" onClick={gameFiles.install}>
          {t("patcher.install")} · {installSizeText(files, t, language)}
        </button>
      );
    case "outdated":
      return (
        <button type="button" className="play-main-btn" onClick={gameFiles.install}>
          {t("patcher.update")} · {formatBytes(files.deltaBytes, language)}
        </button>
      );
    case "installing":
      return (
        <span className="play-installing">
          {t("patcher.installing")} … {percentOf(files.downloadedBytes, files.totalBytes)}%
        </span>
      );
    case "installed":
    case "web":
    case "notReady":
      return (
        <button
          type="button"
          className="play-main-btn"
          disabled={!mayQueue || state.phase !== "idle"}
          title={mainButton.tooltip}
          onClick={onFindMatch}
        >
          {mainButton.label}
        </button>
      );
    default:
      return null;
  }
}

export function PlayScreen() {
  const { t } = useTranslation();
  const { user } = useAuth();
  const queue = useQueue();
  const members = useLobbyMembers();
  const gameFiles = useGameFiles();
  const [mode, setMode] = useState<MatchMode>(() => readPlayMode("ranked"));
  if (!user) return null;

  const invited = members.filter((member) => member.state === "invited");
  const others = members.filter((member) => member.userId !== user.id);
  const blocker = findVersionBlocker(gameFiles.state, gameFiles.manifestVersion, members, user.id);
  const rankedEligible = isRankedEligible(user.level, members);
  const ranked = mode === "ranked";
  const rankedBlocked = ranked && !rankedEligible;
  const mayQueue = invited.length === 0 && blocker === null && !rankedBlocked;
  const rankedLockedText = t("play.rankedLocked", { level: RANKED_MIN_LEVEL });

  const choose = (next: MatchMode) => {
    setMode(next);
    storePlayMode(next);
  };
  const phase = queue.state.phase;

  return (
    <div className={`play-root${phase === "queued" ? " queueing" : ""}`}>
      <div className="play-stage" aria-hidden={phase === "queued" || undefined}>
        <div className="play-modes" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={ranked}
            className={`play-mode${ranked ? " active" : ""}${!rankedEligible && !ranked ? " dim" : ""}`}
            title={rankedEligible ? t("play.rankedDesc") : rankedLockedText}
            onClick={() => choose("ranked")}
          >
            {t("play.ranked")}
            {!rankedEligible && " 🔒"}
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={mode === "normal"}
            className={`play-mode${mode === "normal" ? " active" : ""}`}
            title={t("play.normalDesc")}
            onClick={() => choose("normal")}
          >
            {t("play.normal")}
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={false}
            className="play-mode"
            title={t("play.customDesc")}
            disabled
          >
            {t("play.custom")}
          </button>
        </div>

        {rankedBlocked && <div className="play-gate">{t("play.rankedLockedBanner", { level: RANKED_MIN_LEVEL })}</div>}

        <div className="play-hero">
          <SideSlot member={others[0]} ranked={ranked} />
          <div className={`play-banner${phase === "match_found" ? " found" : ""}`}>
            <ProfileIcon iconId={user.iconId} size="xl" level={user.level} />
            <span className="play-banner-name">{user.username || "—"}</span>
            <RankBadge tier={user.rank.tier} size={28} />
            <span className="play-banner-rank">
              <RankLabel tier={user.rank.tier} division={user.rank.division} />
              <span className="play-banner-lp">
                {user.rank.lp} {FIXED_TEXTS.lp}
              </span>
            </span>
            <span className="play-chips">
              {FIXED_TEXTS.chips.map((chip) => (
                <span key={chip} className="play-chip">
                  {chip}
                </span>
              ))}
            </span>
          </div>
          <SideSlot member={others[1]} ranked={ranked} />
        </div>

        <span className="play-role-pill">
          <span className="play-role-dot" aria-hidden="true" />
          {t("play.roleGuaranteed")}
        </span>

        <div className="play-cta">
          <CallToAction
            gameFiles={gameFiles}
            mainButton={mainButtonText(t, invited.length, blocker, rankedBlocked)}
            mayQueue={mayQueue}
            onFindMatch={() => void queue.start(mode)}
          />
        </div>

        <p className="play-hint">{t("play.lobbyHint", { seconds: queue.estimateSec })}</p>
        <QuickInvite />
      </div>

      {phase === "queued" && (
        <div className="play-queue-overlay" role="dialog" aria-label={t("play.searching")}>
          <div className="play-queue-card">
            <span className="play-queue-title">{t("play.searching")}</span>
            <TimerRing elapsedSec={queue.queueElapsedSec} estimateSec={queue.estimateSec} />
            <button type="button" className="play-cancel-btn" onClick={() => void queue.cancel()}>
              {t("common.cancel")}
            </button>
          </div>
        </div>
      )}
      {phase === "match_found" && <MatchFoundScene />}
    </div>
  );
}
