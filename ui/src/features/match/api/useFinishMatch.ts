import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useNotifications } from "@/lib/providers/NotificationProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend, isBackendRequired } from "@/lib/backend";
import type { Match } from "@/lib/backend/types";
import { queuedMode, useQueue } from "@/features/queue";

const RECAP_DELAY_MS = 1400;
const REWARDS_TOAST_MS = 6000;

/**
 * Ends the match once `done`, once per visit: the backend books the result, the player hears of the rewards, and
 * after a moment the recap opens, or Play when there is no result to show.
 */
export function useFinishMatch(done: boolean): void {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const toast = useToast();
  const notifications = useNotifications();
  const { updateUser } = useAuth();
  const { state, leaveMatch } = useQueue();
  const mode = queuedMode(state);
  const finishedRef = useRef(false);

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

  useEffect(() => {
    if (!done || finishedRef.current) return;
    finishedRef.current = true;
    void (async () => {
      let result: Match | null = null;
      try {
        const { user, match_result: match } = await backend.finishMatch(mode);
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
        result = match;
      } catch (error) {
        const { t, toast } = finishDepsRef.current;
        if (!isBackendRequired(error)) toast.push({ kind: "warning", message: t("matchLoading.noRewards") });
      } finally {
        // Whatever the answer, or the failure to read it, the player leaves the loading screen.
        if (mountedRef.current) {
          recapTimerRef.current = setTimeout(() => {
            const { leaveMatch, navigate } = finishDepsRef.current;
            leaveMatch();
            if (result) navigate("/match-recap", { state: { matchResult: result } });
            else navigate("/play");
          }, RECAP_DELAY_MS);
        }
      }
    })();
  }, [done, mode]);
}
