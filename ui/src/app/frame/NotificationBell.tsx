import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { backend } from "@/lib/backend";
import { useNotifications, type AppNotification, type NotificationKind } from "@/lib/providers/NotificationProvider";
import { ageText, FIXED_TEXTS } from "@/i18n/fixed";
import { useChatDock } from "@/features/chat";

const KIND_ICONS: Record<NotificationKind, string> = {
  friend_request: "◈",
  friend_accepted: "✓",
  chat_message: "✉",
  match_result: "▶",
  purchase: FIXED_TEXTS.premium,
  system: "●",
};

const MARK_READ_DELAY_MS = 1200;
const AGE_REFRESH_MS = 60_000;

function BellGlyph() {
  return (
    <svg
      width="16"
      height="16"
      viewBox="0 0 24 24"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
    >
      <path d="M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9" strokeLinejoin="round" />
      <path d="M10.3 21a1.94 1.94 0 0 0 3.4 0" strokeLinecap="round" />
    </svg>
  );
}

export function NotificationBell() {
  const { t } = useTranslation();
  const { items, unreadCount, markAllRead, clear } = useNotifications();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onMouseDown = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onMouseDown);
    return () => document.removeEventListener("mousedown", onMouseDown);
  }, [open]);

  // Only what was unread when the dropdown opened decides whether to mark everything read.
  const hadUnreadOnOpen = useRef(false);
  useEffect(() => {
    if (!open || !hadUnreadOnOpen.current) return;
    const timer = setTimeout(markAllRead, MARK_READ_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, markAllRead]);

  const toggle = () => {
    hadUnreadOnOpen.current = !open && unreadCount > 0;
    setOpen(!open);
  };

  return (
    <div className="nb-root" ref={root}>
      <button
        type="button"
        className={`nb-button${unreadCount > 0 ? " unread" : ""}`}
        aria-label={unreadCount > 0 ? t("notifications.ariaUnread", { count: unreadCount }) : t("notifications.title")}
        aria-expanded={open}
        onClick={toggle}
      >
        <BellGlyph />
        {unreadCount > 0 && (
          <span className="nb-count" aria-hidden="true">
            {unreadCount > 9 ? "9+" : unreadCount}
          </span>
        )}
      </button>
      {open && (
        <div className="nb-dropdown" role="region" aria-label={t("notifications.title")}>
          <div className="nb-head">
            <span className="nb-title">{t("notifications.title")}</span>
            {items.length > 0 && (
              <button type="button" className="nb-clear" onClick={clear}>
                {t("notifications.clear")}
              </button>
            )}
          </div>
          {items.length === 0 ? (
            <div className="nb-empty">{t("notifications.empty")}</div>
          ) : (
            <NotificationList items={items} onOpenChat={() => setOpen(false)} />
          )}
        </div>
      )}
    </div>
  );
}

function NotificationList({ items, onOpenChat }: { items: AppNotification[]; onOpenChat: () => void }) {
  const { i18n } = useTranslation();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), AGE_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);

  return (
    <ul className="nb-list">
      {items.map((item) => (
        <NotificationEntry
          key={item.id}
          item={item}
          age={ageText((now - item.createdAt) / 1000, i18n.language)}
          onOpenChat={onOpenChat}
        />
      ))}
    </ul>
  );
}

function NotificationEntry({ item, age, onOpenChat }: { item: AppNotification; age: string; onOpenChat: () => void }) {
  const { t } = useTranslation();
  const { remove } = useNotifications();
  const { openFriend } = useChatDock();
  const [busy, setBusy] = useState(false);
  const action = item.action;

  const answer = async (accept: boolean) => {
    if (action?.kind !== "friend_request") return;
    setBusy(true);
    try {
      await (accept ? backend.acceptFriendRequest(action.requestId) : backend.rejectFriendRequest(action.requestId));
      remove(item.id);
    } catch {
      setBusy(false);
    }
  };

  const opensChat = action?.kind === "open_chat";
  const openChat = () => {
    if (action?.kind !== "open_chat") return;
    openFriend(action.userId);
    remove(item.id);
    onOpenChat();
  };

  const content = (
    <>
      <span className={`nb-icon kind-${item.kind}`} aria-hidden="true">
        {KIND_ICONS[item.kind] ?? KIND_ICONS.system}
      </span>
      <span className="nb-body">
        <span className="nb-item-head">
          <span className="nb-item-title">{item.title}</span>
          <span className="nb-age">{age}</span>
        </span>
        <span className="nb-message">{item.message}</span>
        {action?.kind === "friend_request" && (
          <span className="nb-actions">
            <button
              type="button"
              className="btn btn-sm btn-secondary"
              disabled={busy}
              onClick={() => void answer(false)}
            >
              {t("friends.reject")}
            </button>
            <button type="button" className="btn btn-sm btn-accept" disabled={busy} onClick={() => void answer(true)}>
              {t("friends.accept")}
            </button>
          </span>
        )}
      </span>
    </>
  );

  return (
    <li className={`nb-item${item.read ? "" : " unread"}${opensChat ? " clickable" : ""}`}>
      {opensChat ? (
        <button type="button" className="nb-item-open" onClick={openChat}>
          {content}
        </button>
      ) : (
        content
      )}
    </li>
  );
}
