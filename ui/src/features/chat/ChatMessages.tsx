import { useTranslation } from "react-i18next";
import type { ChatMessage, PartyMessage } from "@/lib/backend/types";
import { clockTime, partyTimeline, type PartyLogEntry } from "./chatRules";

export function DirectMessages({
  messages,
  userId,
  locale,
}: {
  messages: ChatMessage[];
  userId: string;
  locale: string;
}) {
  const { t } = useTranslation();
  if (messages.length === 0) return <p className="chatdock-empty">{t("chat.empty")}</p>;
  return messages.map((message, index) => {
    const mine = message.fromId === userId;
    const same = index > 0 && messages[index - 1].fromId === message.fromId;
    return (
      <div key={message.id} className={`chatdock-msg ${mine ? "mine" : "theirs"}${same ? " same" : ""}`}>
        <div className="chatdock-bubble">{message.body}</div>
        <div className="chatdock-meta">
          <time dateTime={message.createdAt}>{clockTime(message.createdAt, locale)}</time>
          {mine &&
            (message.readAt ? (
              <span className="chatdock-ticks read" aria-label={t("chat.read")}>
                ✓✓
              </span>
            ) : (
              <span className="chatdock-ticks" aria-label={t("chat.sent")}>
                ✓
              </span>
            ))}
        </div>
      </div>
    );
  });
}

interface PartyMessagesProps {
  messages: PartyMessage[];
  log: PartyLogEntry[];
  userId: string;
  locale: string;
  isPartyMember(userId: string): boolean;
  onOpenFriend(userId: string): void;
}

export function PartyMessages({ messages, log, userId, locale, isPartyMember, onOpenFriend }: PartyMessagesProps) {
  const { t } = useTranslation();
  const timeline = partyTimeline(messages, log);
  if (timeline.length === 0) return <p className="chatdock-empty">{t("partyChat.empty")}</p>;
  return timeline.map((item, index) => {
    if (item.kind === "log") {
      const { entry } = item;
      return (
        <div key={entry.id} className="chatdock-log">
          {t(entry.kind === "join" ? "chatdock.joined" : "chatdock.left", { name: entry.name })} ·{" "}
          {clockTime(entry.time, locale)}
        </div>
      );
    }
    const { message } = item;
    const author = message.fromUser;
    const mine = author.id === userId;
    const previous = timeline[index - 1];
    const same = previous?.kind === "message" && previous.message.fromUser.id === author.id;
    return (
      <div key={message.id} className={`chatdock-msg ${mine ? "mine" : "theirs"}${same ? " same" : ""}`}>
        {!mine &&
          (isPartyMember(author.id) ? (
            <button type="button" className="chatdock-author" onClick={() => onOpenFriend(author.id)}>
              {author.username}
            </button>
          ) : (
            <span className="chatdock-author">{author.username}</span>
          ))}
        <div className="chatdock-bubble">{message.body}</div>
        <div className="chatdock-meta">
          <time dateTime={message.createdAt}>{clockTime(message.createdAt, locale)}</time>
        </div>
      </div>
    );
  });
}
