import { useLayoutEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { ProfileIcon } from "@/components/ProfileIcon";
import type { ChatMessage, Friend, PartyMessage } from "@/lib/backend/types";
import { knownPresence } from "@quillmere/common/records";
import { ChatCompose } from "./ChatCompose";
import { DirectMessages, PartyMessages } from "./ChatMessages";
import type { PartyLogEntry } from "./chatRules";

interface ChatPanelProps {
  /** The friend whose conversation this is; null for the party's. */
  friendId: string | null;
  friend: Friend | undefined;
  userId: string;
  messages: ChatMessage[];
  partyMessages: PartyMessage[];
  partyLog: PartyLogEntry[];
  canSend: boolean;
  isPartyMember(userId: string): boolean;
  onMinimise(): void;
  onClose(): void;
  onOpenFriend(userId: string): void;
  onSend(body: string): Promise<void>;
}

/** The open conversation: its head, its messages scrolled to the newest, and the line to write in. */
export function ChatPanel(props: ChatPanelProps) {
  const { friendId, friend, userId, messages, partyMessages, partyLog, canSend } = props;
  const { t, i18n } = useTranslation();
  const list = useRef<HTMLDivElement>(null);
  const name = friendId ? (friend?.username ?? "…") : t("partyChat.title");

  useLayoutEffect(() => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages, partyMessages, partyLog]);

  const placeholder = !canSend
    ? t("chatdock.cantSendPartySolo")
    : friendId
      ? t("chat.placeholder", { name })
      : t("partyChat.placeholder");

  return (
    <section className="chatdock-panel" aria-label={name}>
      <header className="chatdock-head">
        {friendId ? (
          <ProfileIcon iconId={friend?.iconId ?? "pi_default"} size="sm" />
        ) : (
          <span className="chatdock-group-glyph" aria-hidden="true">
            ⚑
          </span>
        )}
        <span className="chatdock-head-name">{name}</span>
        {friendId && (
          <span className={`status-dot status-${knownPresence(friend?.status ?? "offline")}`} aria-hidden="true" />
        )}
        <button type="button" className="icon-btn" aria-label={t("chatdock.minimise")} onClick={props.onMinimise}>
          –
        </button>
        {friendId && (
          <button type="button" className="icon-btn" aria-label={t("common.close")} onClick={props.onClose}>
            ×
          </button>
        )}
      </header>
      <div className="chatdock-messages" ref={list}>
        {friendId ? (
          <DirectMessages messages={messages} userId={userId} locale={i18n.language} />
        ) : (
          <PartyMessages
            messages={partyMessages}
            log={partyLog}
            userId={userId}
            locale={i18n.language}
            isPartyMember={props.isPartyMember}
            onOpenFriend={props.onOpenFriend}
          />
        )}
      </div>
      <ChatCompose placeholder={placeholder} canSend={canSend} onSend={props.onSend} />
    </section>
  );
}
