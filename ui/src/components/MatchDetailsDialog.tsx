import { useTranslation } from "react-i18next";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { backend } from "@/lib/backend";
import { formatDuration } from "@/lib/formatDuration";
import type { Match, MatchPlayer } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";
import { LpChange } from "./LpChange";
import { Modal, ModalCloseButton } from "./Modal";
import { ProfileIcon } from "./ProfileIcon";

/** Width of a stat bar in percent of the largest value in the match; nobody scoring gives empty bars. */
export function barPercent(value: number, reference: number): number {
  if (!(reference > 0)) return 0;
  return Math.min(100, Math.max(0, (value / reference) * 100));
}

function formatDateTime(iso: string, language: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleString(language, { dateStyle: "medium", timeStyle: "short" });
}

// Without the list the rows name champions by id, which is still readable, so a failure shows nothing.
function useChampionNames(): Map<string, string> {
  const { data } = useQuery(["championNames"], async () => {
    const champions = await backend.getChampions();
    return new Map(champions.map((champion) => [champion.id, champion.name]));
  });
  return data ?? NO_NAMES;
}

const NO_NAMES = new Map<string, string>();

interface References {
  damage: number;
  healing: number;
}

function PlayerRow({
  player,
  references,
  championName,
}: {
  player: MatchPlayer;
  references: References;
  championName: string;
}) {
  const { t, i18n } = useTranslation();
  const number = new Intl.NumberFormat(i18n.language);
  const { kda, stats } = player;
  return (
    <div className={`mdm-player${player.isMe ? " me" : ""}`}>
      <div className="mdm-identity">
        {player.iconId ? (
          <ProfileIcon iconId={player.iconId} size="md" />
        ) : (
          <span className="letter-avatar" aria-hidden="true">
            {player.username.charAt(0).toUpperCase()}
          </span>
        )}
        <div className="mdm-identity-text">
          <span className="mdm-name">
            {player.username}
            {player.isMe && <span className="mdm-you">{t("match.you")}</span>}
          </span>
          <span className="mdm-champ">{championName}</span>
        </div>
      </div>
      <div className="mdm-kda kda">
        {kda.kills} / <span className="kda-deaths">{kda.deaths}</span> / {kda.assists}
      </div>
      <div className="mdm-stats">
        <div className="mdm-bars">
          <StatBar
            kind="dmg"
            label={FIXED_TEXTS.damage}
            value={stats.damageDealt}
            reference={references.damage}
            number={number}
          />
          <StatBar
            kind="heal"
            label={FIXED_TEXTS.heal}
            value={stats.healingDone}
            reference={references.healing}
            number={number}
          />
        </div>
        <div className="mdm-extra">
          <span>
            {t("match.walls")} {number.format(stats.wallsBuilt)}
          </span>
          <span>
            {t("match.obj")} {number.format(stats.objectivesSecured)}
          </span>
          <span>
            {t("match.taken")} {number.format(stats.damageTaken)}
          </span>
          <span className="mdm-extra-gold">
            {number.format(stats.goldEarned)} {FIXED_TEXTS.soft}
          </span>
        </div>
      </div>
    </div>
  );
}

function StatBar({
  kind,
  label,
  value,
  reference,
  number,
}: {
  kind: "dmg" | "heal";
  label: string;
  value: number;
  reference: number;
  number: Intl.NumberFormat;
}) {
  return (
    <div className={`mdm-bar mdm-bar-${kind}`}>
      <span>{label}</span>
      <div className="mdm-bar-track">
        <div className="mdm-bar-fill" style={{ width: `${barPercent(value, reference)}%` }} />
      </div>
      <span className="mdm-bar-value">{number.format(value)}</span>
    </div>
  );
}

function Team({
  title,
  winner,
  players,
  references,
  championNames,
}: {
  title: string;
  winner: boolean;
  players: MatchPlayer[];
  references: References;
  championNames: Map<string, string>;
}) {
  const { t } = useTranslation();
  return (
    <section className="mdm-team">
      <h3 className="mdm-team-title">
        {title}
        {winner && (
          <>
            {" · "}
            <span className="mdm-winner">{t("match.winner")}</span>
          </>
        )}
      </h3>
      {players.map((player) => (
        <PlayerRow
          key={player.userId}
          player={player}
          references={references}
          championName={championNames.get(player.championId) ?? player.championId}
        />
      ))}
    </section>
  );
}

/** The match's header and teams; the recap screen frames it itself, the dialog below puts it in a card. */
export function MatchDetails({ match, titleId }: { match: Match; titleId?: string }) {
  const { t, i18n } = useTranslation();
  const championNames = useChampionNames();
  const number = new Intl.NumberFormat(i18n.language);
  const players = [...match.blueTeam, ...match.redTeam];
  const references: References = {
    damage: Math.max(0, ...players.map((player) => player.stats.damageDealt)),
    healing: Math.max(0, ...players.map((player) => player.stats.healingDone)),
  };
  const won = match.outcome === "win";
  return (
    <>
      <header className={`mdm-head outcome-${match.outcome}`}>
        <h2 id={titleId} className="mdm-outcome">
          {won ? t("match.victory") : t("match.defeat")}
        </h2>
        <div className="mdm-meta">
          {formatDateTime(match.date, i18n.language)} · {formatDuration(match.durationSec)} ·{" "}
          <LpChange change={match.lpChange} />
        </div>
      </header>
      <div className="mdm-body">
        <div className="mdm-rewards">
          <span>
            {t("match.gold")}
            <span className="mdm-reward-value mdm-reward-gold">
              +{number.format(match.goldEarned)} {FIXED_TEXTS.soft}
            </span>
          </span>
          <span>
            {t("match.xp")}
            <span className="mdm-reward-value mdm-reward-xp">+{number.format(match.xpEarned)}</span>
          </span>
        </div>
        <Team
          title={t("match.blueTeam")}
          winner={won}
          players={match.blueTeam}
          references={references}
          championNames={championNames}
        />
        <Team
          title={t("match.redTeam")}
          winner={!won}
          players={match.redTeam}
          references={references}
          championNames={championNames}
        />
      </div>
    </>
  );
}

/** A finished match over the current screen; closes on its "×", a click outside or Escape. */
export function MatchDetailsDialog({ match, onClose }: { match: Match; onClose: () => void }) {
  return (
    <Modal backdropClassName="mdm-backdrop" className="mdm-modal" labelledBy="mdm-title" onDismiss={onClose}>
      <ModalCloseButton className="mdm-close" onClick={onClose} />
      <MatchDetails match={match} titleId="mdm-title" />
    </Modal>
  );
}
