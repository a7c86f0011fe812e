import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { failureText, onInstallEnded, type InstallOutcome } from "@/features/gamefiles";
import { useCurrentLanguage } from "@/i18n";
import { DESKTOP_NOTIFICATION } from "@/i18n/fixed";
import { useRealtime } from "@/lib/providers/RealtimeProvider";

let permission: Promise<boolean> | null = null;

async function askPermission(): Promise<boolean> {
  if (typeof Notification === "undefined") return false;
  try {
    if (Notification.permission === "granted") return true;
    if (Notification.permission === "denied") return false;
    return (await Notification.requestPermission()) === "granted";
  } catch {
    return false;
  }
}

/** The page asks once per life, however often this component mounts. */
function desktopPermission(): Promise<boolean> {
  permission ??= askPermission();
  return permission;
}

function show(title: string, body: string): void {
  try {
    new Notification(title, { body });
  } catch {
    // A notice that cannot be shown is not worth disturbing the player about.
  }
}

/**
 * Mirrors a few realtime events, and the end of an installation, as desktop notifications while the launcher is
 * not in view.
 */
export function DesktopNotices() {
  const { subscribe } = useRealtime();
  const { t } = useTranslation();
  const language = useCurrentLanguage();
  const permitted = useRef(false);

  useEffect(() => {
    let live = true;
    void desktopPermission().then((granted) => {
      if (live) permitted.current = granted;
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const whenHidden = (title: string, body: string) => {
      if (permitted.current && document.visibilityState !== "visible") show(title, body);
    };
    const unsubscribers = [
      subscribe("chat_message", (event) => whenHidden(event.fromUsername, event.preview)),
      subscribe("friend_request", (event) =>
        whenHidden(DESKTOP_NOTIFICATION.title, event.fromUsername + DESKTOP_NOTIFICATION.friendRequestSuffix),
      ),
      subscribe("party_invite", (event) =>
        whenHidden(DESKTOP_NOTIFICATION.title, event.fromUsername + DESKTOP_NOTIFICATION.partyInviteSuffix),
      ),
      subscribe("party_message", (event) =>
        whenHidden(event.fromUsername + DESKTOP_NOTIFICATION.partyMessageSuffix, event.preview),
      ),
    ];
    // A cancel is the player's own doing in the window, so it needs no word.
    const installEnded = (outcome: InstallOutcome) => {
      if (outcome.kind === "done") whenHidden(DESKTOP_NOTIFICATION.title, t("patcher.installDone"));
      if (outcome.kind === "failed") {
        whenHidden(
          DESKTOP_NOTIFICATION.title,
          t("patcher.installFailed", { reason: failureText(outcome.failure, t, language) }),
        );
      }
    };
    unsubscribers.push(onInstallEnded(installEnded));
    return () => unsubscribers.forEach((unsubscribe) => unsubscribe());
  }, [subscribe, t, language]);

  return null;
}
