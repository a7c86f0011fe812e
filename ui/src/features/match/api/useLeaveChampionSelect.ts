import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend } from "@/lib/backend";
import { queuedMode, useQueue } from "@/features/queue";

const DODGE_TOAST_MS = 6000;

/** Who did not lock in before the countdown ran out: the player, or the named teammate. */
export type Dodger = "self" | { teammate: string };

/**
 * Cancels champion select and sends the player back to Play with a word on who dodged. Only the player's own dodge
 * costs them: the backend books the penalty and answers with the penalised account.
 */
export function useLeaveChampionSelect(): (dodger: Dodger) => void {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { push } = useToast();
  const { updateUser } = useAuth();
  const { state, leaveMatch } = useQueue();
  const mode = queuedMode(state);

  return useCallback(
    (dodger: Dodger) => {
      const title = t("championSelect.dodgeTitle");
      if (dodger === "self") {
        backend.leaveChampionSelect(mode).then(
          (penalised) => updateUser(penalised),
          // The penalty is the backend's business; the player is told about it either way.
          () => {},
        );
        push({ kind: "error", title, message: t("championSelect.dodgeSelf"), duration: DODGE_TOAST_MS });
      } else {
        const message = t("championSelect.dodgeOther", { name: dodger.teammate });
        push({ kind: "warning", title, message, duration: DODGE_TOAST_MS });
      }
      leaveMatch();
      navigate("/play", { replace: true });
    },
    [mode, leaveMatch, navigate, push, t, updateUser],
  );
}
