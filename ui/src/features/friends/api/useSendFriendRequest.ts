import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend } from "@/lib/backend";

/** Sends a friend request by user name and says so; a refusal is thrown for the caller to report in its own words. */
export function useSendFriendRequest(): (username: string) => Promise<void> {
  const { t } = useTranslation();
  const { push } = useToast();
  return useCallback(
    async (username: string) => {
      const request = await backend.sendFriendRequest(username);
      push({ kind: "success", message: t("friends.requestSent", { name: request.toUser.username }) });
    },
    [push, t],
  );
}
