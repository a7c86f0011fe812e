import { useEffect, useRef } from "react";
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

/** Mirrors a few realtime events as desktop notifications while the launcher is not in view. */
export function DesktopNotices() {
  const { subscribe } = useRealtime();
  const permitted = useRef(false);

  useEffect(() => {
    let live = true;
    void desktopPermission().then((granted) => {
      if (live) permitted.current = granted;
    });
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
    return () => {
      live = false;
      unsubscribers.forEach((unsubscribe) => unsubscribe());
    };
  }, [subscribe]);

  return null;
}
