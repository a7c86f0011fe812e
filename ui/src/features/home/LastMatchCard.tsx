import { useTranslation } from "react-i18next";
import { LpChange } from "@/components/LpChange";
import { formatDuration } from "@/lib/formatDuration";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { Match } from "@/lib/backend/types";

/** The most recent match in short; a click opens its full details. */
export function LastMatchCard({ match, onOpen }: { match: Match; onOpen(): void }) {
  const { t, i18n } = useTranslation();
  const win = match.outcome === "win";
  const gold = new Intl.NumberFormat(i18n.language).format(match.goldEarned);
  return (
    <section className="home-section" aria-labelledby="home-last-match-label">
      <h2 id="home-last-match-label" className="section-label">
        {t("home.lastMatch")}
      </h2>
      <button type="button" className={`last-match ${win ? "outcome-win" : "outcome-loss"}`} onClick={onOpen}>
        <span className="last-match-head">
          <span className="last-match-outcome">{t(win ? "home.victory" : "home.defeat")}</span>
          <LpChange change={match.lpChange} className="last-match-lp" />
        </span>
        <span className="last-match-stats">
          <span className="last-match-stat">
            {t("home.kda")}
            <strong className="kda">
              {match.kda.kills} / <span className="kda-deaths">{match.kda.deaths}</span> / {match.kda.assists}
            </strong>
          </span>
          <span className="last-match-stat">
            {t("home.duration")}
            <strong>{formatDuration(match.durationSec)}</strong>
          </span>
          <span className="last-match-stat">
            {t("home.gold")}
            <strong>
              {gold} {FIXED_TEXTS.soft}
            </strong>
          </span>
        </span>
        <span className="last-match-link">{t("home.viewMatch")}</span>
      </button>
    </section>
  );
}
