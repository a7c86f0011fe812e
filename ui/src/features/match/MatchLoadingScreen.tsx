import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation } from "react-router";
import { LOADING_TIPS } from "@/i18n/fixed";
import { useChosenLoadout } from "./api/useChosenLoadout";
import { useFinishMatch } from "./api/useFinishMatch";
import type { ChampionSelectResult } from "./useChampionSelect";

const LOADING_STEP_MS = 120;

function readSelection(state: unknown): ChampionSelectResult | null {
  if (typeof state !== "object" || state === null) return null;
  const { championId, spellIds } = state as Partial<ChampionSelectResult>;
  return {
    championId: typeof championId === "string" ? championId : "",
    spellIds: Array.isArray(spellIds) ? spellIds.filter((id): id is string => typeof id === "string") : [],
  };
}

export function MatchLoadingScreen() {
  const { t } = useTranslation();
  const location = useLocation();
  const [selection] = useState(() => readSelection(location.state));
  const [tip] = useState(() => LOADING_TIPS[Math.floor(Math.random() * LOADING_TIPS.length)]);
  const { champion, spells } = useChosenLoadout(selection);
  const [progress, setProgress] = useState(0);

  useEffect(() => {
    const timer = setInterval(
      () => setProgress((current) => Math.min(100, current + 3 + Math.random() * 4)),
      LOADING_STEP_MS,
    );
    return () => clearInterval(timer);
  }, []);

  const done = progress >= 100;
  useFinishMatch(done);

  const percent = Math.round(progress);
  return (
    <div className="ml-root">
      <div className="ml-column">
        <h1 className="ml-title">{t("matchLoading.title")}</h1>
        {champion && (
          <>
            <span className="ml-role">{champion.role}</span>
            <span className="ml-name">{champion.name}</span>
          </>
        )}
        <ul className="ml-spells">
          {spells.map((spell) => (
            <li key={spell.id} className="ml-spell">
              <span aria-hidden="true">{spell.icon}</span> {spell.name}
            </li>
          ))}
        </ul>
        <div
          className="ml-bar"
          role="progressbar"
          aria-label={t("matchLoading.title")}
          aria-valuenow={percent}
          aria-valuemin={0}
          aria-valuemax={100}
        >
          <div className="ml-bar-fill" style={{ width: `${percent}%` }} />
        </div>
        <span className="ml-label">
          {done ? t("matchLoading.launching") : t("matchLoading.connecting", { pct: percent })}
        </span>
        <p className="ml-tip">
          {t("matchLoading.tip")}: {tip}
        </p>
      </div>
    </div>
  );
}
