import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { useToast } from "@/lib/providers/ToastProvider";
import { errorMessage, isBackendRequired } from "@/lib/backend";

/**
 * Tells the user that a social action failed: the mock's refusal as a warning about the missing backend, anything
 * else as an error with the server's text, or the fallback (a generic one unless given).
 */
export function useSocialFailureToast(): (error: unknown, fallback?: string) => void {
  const { t } = useTranslation();
  const { push } = useToast();
  return useCallback(
    (error: unknown, fallback = t("friends.errorGeneric")) => {
      if (isBackendRequired(error)) push({ kind: "warning", message: t("friends.backendRequired") });
      else push({ kind: "error", message: errorMessage(error) ?? fallback });
    },
    [push, t],
  );
}
