import type { TFunction } from "i18next";
import type { ToastApi } from "../../app/providers/ToastProvider";
import { errorMessage, isBackendRequired } from "../../lib/backend";
import type { Presence } from "../../lib/backend/types";

const PRESENCES: readonly string[] = ["online", "in_lobby", "in_match", "away", "offline"];

/** Unknown presence values read as offline. */
export function knownPresence(status: string): Presence {
  return PRESENCES.includes(status) ? (status as Presence) : "offline";
}

/** The mock's refusal is a warning about the missing backend; anything else an error with the server's text. */
export function toastSocialFailure(toast: ToastApi, t: TFunction, error: unknown, fallback: string) {
  if (isBackendRequired(error)) toast.push({ kind: "warning", message: t("friends.backendRequired") });
  else toast.push({ kind: "error", message: errorMessage(error) ?? fallback });
}
