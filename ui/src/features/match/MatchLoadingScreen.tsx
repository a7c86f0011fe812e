import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router";
import { useAuth } from "../../app/providers/AuthProvider";
import { useNotifications } from "../../app/providers/NotificationProvider";
import { useToast } from "../../app/providers/ToastProvider";
import { backend, isBackendRequired } from "../../lib/backend";
import type { Match } from "../../lib/backend/types";
import { readPlayMode, useQueue } from "../queue";
import { useChosenLoadout } from "./api/useChosenLoadout";
import type { ChampionSelectResult } from "./ChampionSelectScreen";

const LOADING_STEP_MS = 120;
const RECAP_DELAY_MS = 1400;
const REWARDS_TOAST_MS = 6000;
// Shown as they are in every language.
const LOADING_TIPS = [
  "Ivy spreads faster along walls built by allies.",
  "Summoner spells share the same cooldown timer — spend them wisely.",
  "Wall Build can be tinted to mark it as allied-only.",
  "The maze remembers: patched walls break faster the second time.",
  "Vision across corners is shorter than you think — use Tracker.",
];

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
  const navigate = useNavigate();
  const location = useLocation();
  const toast = useToast();
  const notifications = useNotifications();
  const { updateUser } = useAuth();
  const { leaveMatch } = useQueue();
  const [selection] = useState(() => readSelection(location.state));
  const [tip] = useState(() => LOADING_TIPS[Math.floor(Math.random() * LOADING_TIPS.length)]);
  const { champion, spells } = useChosenLoadout(selection);
  const [progress, setProgress] = useState(0);
  const finishedRef = useRef(false);

  useEffect(() => {
    const timer = setInterval(
      () => setProgress((current) => Math.min(100, current + 3 + Math.random() * 4)),
      LOADING_STEP_MS,
    );
    return () => clearInterval(timer);
  }, []);

  // The answer arrives after renders that replace these callbacks; it must use the current ones.
  const finishDeps = { leaveMatch, navigate, notifications, t, toast, updateUser };
  const finishDepsRef = useRef(finishDeps);
  useEffect(() => {
    finishDepsRef.current = finishDeps;
  });
  const recapTimerRef = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mountedRef = useRef(true);
  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
      clearTimeout(recapTimerRef.current);
    };
  }, []);

  const done = progress >= 100;
  useEffect(() => {
    if (!done || finishedRef.current) return;
    finishedRef.current = true;
    const finish = (result: Match | null) => {
      if (!mountedRef.current) return;
      recapTimerRef.current = setTimeout(() => {
        const { leaveMatch, navigate } = finishDepsRef.current;
        leaveMatch();
        if (result) navigate("/match-recap", { state: { matchResult: result } });
        else navigate("/play");
      }, RECAP_DELAY_MS);
    };
    backend.finishMatch(readPlayMode("normal")).then(
      ({ user, match_result: match }) => {
        const { notifications, t, toast, updateUser } = finishDepsRef.current;
        updateUser(user);
        const won = match.outcome === "win";
        const title = won ? t("home.victory") : t("home.defeat");
        const message = t("matchLoading.rewardsFmt", {
          lp: `${match.lpChange > 0 ? "+" : ""}${match.lpChange}`,
          gold: match.goldEarned,
          xp: match.xpEarned,
        });
        toast.push({ kind: won ? "success" : "info", title, message, duration: REWARDS_TOAST_MS });
        notifications.push({ kind: "match_result", title, message });
        finish(match);
      },
      (error: unknown) => {
        const { t, toast } = finishDepsRef.current;
        if (!isBackendRequired(error)) toast.push({ kind: "warning", message: t("matchLoading.noRewards") });
        finish(null);
      },
    );
  }, [done]);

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
        <div className="ml-bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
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
