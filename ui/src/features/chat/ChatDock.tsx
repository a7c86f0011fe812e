import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "../../app/providers/AuthProvider";
import { useRealtime } from "../../app/providers/RealtimeProvider";
import { useToast } from "../../app/providers/ToastProvider";
import { ProfileIcon } from "../../components/ProfileIcon";
import { backend, isBackendRequired } from "../../lib/backend";
import type { ChatMessage, Friend, PartyMessage } from "../../lib/backend/types";
import { knownPresence } from "../friends/socialFailure";
import { usePartyContext } from "../party/PartyProvider";
import { useChatDock } from "./ChatDockProvider";
import {
  clipMessage,
  clockTime,
  countLabel,
  keepLastLogEntries,
  markReadBy,
  MESSAGE_MAX_LENGTH,
  partyLogEntries,
  partyTimeline,
  type PartyLogEntry,
} from "./chatRules";
import { EmojiPicker } from "./EmojiPicker";

export const FRIEND_LIST_REFRESH_MS = 30_000;
export const CONVERSATION_REFRESH_MS = 5_000;

function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== "hidden");
  useEffect(() => {
    const onChange = () => setVisible(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);
  return visible;
}

export function ChatDock() {
  const { t } = useTranslation();
  const { user } = useAuth();
  const userId = user?.id ?? null;
  const { subscribe } = useRealtime();
  const { party } = usePartyContext();
  const { openFriendIds, active, openFriend, closeFriend, openParty, setActive } = useChatDock();
  const pageVisible = usePageVisible();

  const [friends, setFriends] = useState<Friend[]>([]);
  const [messages, setMessages] = useState<Record<string, ChatMessage[]>>({});
  const [partyMessages, setPartyMessages] = useState<PartyMessage[]>([]);
  const [partyLog, setPartyLog] = useState<PartyLogEntry[]>([]);
  const [unread, setUnread] = useState<Record<string, number>>({});
  const [partyUnread, setPartyUnread] = useState(0);

  const dataBelongsTo = useRef(userId);
  if (dataBelongsTo.current !== userId) {
    dataBelongsTo.current = userId;
    setFriends([]);
    setMessages({});
    setPartyMessages([]);
    setPartyLog([]);
    setUnread({});
    setPartyUnread(0);
  }

  const joinedMembers = party?.members.filter((member) => member.state === "joined") ?? [];
  const partyAvailable = joinedMembers.length > 1;
  const activeFriendId = active?.kind === "friend" ? active.userId : null;
  const partyActive = active?.kind === "party";

  // Handlers registered once read the current state through this.
  const latest = useRef({ activeFriendId, partyActive, userId });
  latest.current = { activeFriendId, partyActive, userId };

  useEffect(() => {
    if (!userId || !pageVisible) return;
    const load = () => {
      backend
        .getFriends()
        .then(setFriends)
        .catch(() => {});
    };
    load();
    const timer = setInterval(load, FRIEND_LIST_REFRESH_MS);
    return () => clearInterval(timer);
  }, [userId, pageVisible]);

  // A chat opened with a friend made since the last refresh needs the list now, for the name and presence.
  const opensUnknownFriend = openFriendIds.some((id) => !friends.some((friend) => friend.id === id));
  useEffect(() => {
    if (!userId || !opensUnknownFriend) return;
    backend
      .getFriends()
      .then(setFriends)
      .catch(() => {});
  }, [userId, opensUnknownFriend]);

  const loadConversation = useCallback((friendId: string) => {
    backend
      .getChatMessages(friendId)
      .then((list) => setMessages((all) => ({ ...all, [friendId]: list })))
      .catch(() => {});
    backend.markChatRead(friendId).catch(() => {});
    setUnread((counts) => ({ ...counts, [friendId]: 0 }));
  }, []);

  const loadPartyMessages = useCallback(() => {
    backend
      .getPartyMessages()
      .then(setPartyMessages)
      .catch(() => {});
    setPartyUnread(0);
  }, []);

  useEffect(() => {
    if (!userId || !activeFriendId) return;
    loadConversation(activeFriendId);
    const timer = setInterval(() => loadConversation(activeFriendId), CONVERSATION_REFRESH_MS);
    return () => clearInterval(timer);
  }, [userId, activeFriendId, loadConversation]);

  useEffect(() => {
    if (!userId || !partyActive) return;
    loadPartyMessages();
    const timer = setInterval(loadPartyMessages, CONVERSATION_REFRESH_MS);
    return () => clearInterval(timer);
  }, [userId, partyActive, loadPartyMessages]);

  const activateOnNextChange = useRef(false);
  useEffect(() => {
    if (!userId) return;
    const unsubscribers = [
      subscribe("chat_message", (event) => {
        if (event.fromId === latest.current.activeFriendId) loadConversation(event.fromId);
        else setUnread((counts) => ({ ...counts, [event.fromId]: (counts[event.fromId] ?? 0) + 1 }));
      }),
      subscribe("party_message", () => {
        if (latest.current.partyActive) loadPartyMessages();
        else setPartyUnread((count) => count + 1);
      }),
      subscribe("chat_read", (event) => {
        const reader = event.byId;
        const self = latest.current.userId;
        if (!reader || !self) return;
        const now = new Date().toISOString();
        setMessages((all) => (all[reader] ? { ...all, [reader]: markReadBy(all[reader], reader, self, now) } : all));
      }),
      subscribe("friend_removed", (event) => {
        const gone = event.otherId;
        if (!gone) return;
        closeFriend(gone);
        setFriends((list) => list.filter((friend) => friend.id !== gone));
        setMessages(({ [gone]: _dropped, ...rest }) => rest);
        setUnread(({ [gone]: _dropped, ...rest }) => rest);
      }),
      subscribe("party_update", () => {
        activateOnNextChange.current = true;
      }),
    ];
    return () => unsubscribers.forEach((unsubscribe) => unsubscribe());
  }, [userId, subscribe, loadConversation, loadPartyMessages, closeFriend]);

  const wasAvailable = useRef(false);
  useEffect(() => {
    if (partyAvailable && (!wasAvailable.current || activateOnNextChange.current)) {
      activateOnNextChange.current = false;
      openParty();
    } else if (!partyAvailable && wasAvailable.current && latest.current.partyActive) {
      setActive(null);
    }
    wasAvailable.current = partyAvailable;
  }, [partyAvailable, joinedMembers.length, openParty, setActive]);

  const knownMembers = useRef<Map<string, string> | null>(null);
  const memberNames = useRef(new Map<string, string>());
  const membersKey = joinedMembers.map((member) => `${member.userId}:${member.username}`).join("|");
  useEffect(() => {
    if (!party) {
      knownMembers.current = null;
      return;
    }
    const current = new Map(joinedMembers.map((member) => [member.userId, member.username] as const));
    current.forEach((name, id) => memberNames.current.set(id, name));
    const before = knownMembers.current;
    knownMembers.current = current;
    if (!before) return;
    const named = new Map([...before].map(([id, name]) => [id, memberNames.current.get(id) ?? name] as const));
    const entries = partyLogEntries(named, current, new Date());
    if (entries.length > 0) setPartyLog((log) => keepLastLogEntries([...log, ...entries]));
    // joinedMembers is derived anew each render; membersKey tells when it really changed.
  }, [membersKey, party === null]);

  if (!user || (!partyAvailable && openFriendIds.length === 0)) return null;

  const friendById = (id: string) => friends.find((friend) => friend.id === id);
  const toggle = (tab: NonNullable<typeof active>) => {
    const isActive =
      tab.kind === "party" ? partyActive : tab.kind === "friend" && tab.userId === activeFriendId;
    setActive(isActive ? null : tab);
  };

  return (
    <div className="chatdock-root">
      {active && (activeFriendId || partyAvailable || partyActive) && (
        <ChatPanel
          key={activeFriendId ?? "party"}
          friendId={activeFriendId}
          friend={activeFriendId ? friendById(activeFriendId) : undefined}
          userId={user.id}
          messages={activeFriendId ? (messages[activeFriendId] ?? []) : []}
          partyMessages={partyMessages}
          partyLog={partyLog}
          canSend={activeFriendId !== null || partyAvailable}
          isPartyMember={(id) => joinedMembers.some((member) => member.userId === id)}
          onMinimise={() => setActive(null)}
          onClose={() => activeFriendId && closeFriend(activeFriendId)}
          onOpenFriend={openFriend}
          onSent={(message) => {
            if ("fromId" in message) {
              setMessages((all) => ({ ...all, [message.toId]: [...(all[message.toId] ?? []), message] }));
            } else {
              setPartyMessages((list) => [...list, message]);
            }
          }}
        />
      )}
      <div className="chatdock-tabs">
        {partyAvailable && (
          <button
            type="button"
            className={`chatdock-tab party${partyActive ? " active" : ""}`}
            aria-pressed={partyActive}
            onClick={() => toggle({ kind: "party" })}
          >
            <span className="chatdock-group-glyph" aria-hidden="true">
              ⚑
            </span>
            <span className="chatdock-tab-name">{t("partyChat.title")}</span>
            {!partyActive && partyUnread > 0 && <span className="chatdock-tab-count">{countLabel(partyUnread)}</span>}
          </button>
        )}
        {openFriendIds.map((id) => {
          const friend = friendById(id);
          const isActive = id === activeFriendId;
          const count = unread[id] ?? 0;
          return (
            <div
              key={id}
              role="button"
              tabIndex={0}
              className={`chatdock-tab${isActive ? " active" : ""}`}
              aria-pressed={isActive}
              onClick={() => toggle({ kind: "friend", userId: id })}
              onKeyDown={(event) => event.key === "Enter" && toggle({ kind: "friend", userId: id })}
            >
              <ProfileIcon iconId={friend?.iconId ?? "pi_default"} size="sm" />
              <span className="chatdock-tab-name">{friend?.username ?? "…"}</span>
              <span className={`status-dot status-${knownPresence(friend?.status ?? "offline")}`} aria-hidden="true" />
              {!isActive && count > 0 && <span className="chatdock-tab-count">{countLabel(count)}</span>}
              <button
                type="button"
                className="icon-btn chatdock-tab-close"
                aria-label="Close"
                onClick={(event) => {
                  event.stopPropagation();
                  closeFriend(id);
                }}
              >
                ×
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}

interface ChatPanelProps {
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
  onSent(message: ChatMessage | PartyMessage): void;
}

function ChatPanel(props: ChatPanelProps) {
  const { friendId, friend, userId, messages, partyMessages, partyLog, canSend } = props;
  const { t, i18n } = useTranslation();
  const toast = useToast();
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const sendingNow = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const emojiButton = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const name = friendId ? (friend?.username ?? "…") : t("partyChat.title");

  useLayoutEffect(() => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages, partyMessages, partyLog]);

  const send = async () => {
    const body = text.trim();
    if (body === "" || body.length > MESSAGE_MAX_LENGTH || sendingNow.current || !canSend) return;
    sendingNow.current = true;
    setSending(true);
    try {
      props.onSent(friendId ? await backend.sendChatMessage(friendId, body) : await backend.sendPartyMessage(body));
      setText("");
    } catch (error) {
      if (isBackendRequired(error)) toast.push({ kind: "warning", message: t("chat.backendRequired") });
      else toast.push({ kind: "error", message: t("chat.errorSend") });
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
  };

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
      <form
        className="chatdock-compose"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <input
          ref={input}
          className="chatdock-input"
          value={text}
          maxLength={MESSAGE_MAX_LENGTH}
          placeholder={placeholder}
          aria-label={placeholder}
          disabled={!canSend}
          onChange={(event) => setText(clipMessage(event.target.value))}
        />
        <button
          ref={emojiButton}
          type="button"
          className="icon-btn"
          aria-label={t("chat.emoji")}
          aria-expanded={pickerOpen}
          onClick={() => setPickerOpen((open) => !open)}
        >
          😊
        </button>
        <button type="submit" className="chatdock-send" disabled={sending || !canSend || text.trim() === ""}>
          {t("chat.send")}
        </button>
        {pickerOpen && (
          <EmojiPicker
            toggleButton={emojiButton}
            onPick={(emoji) => {
              setText((current) => clipMessage(current + emoji));
              input.current?.focus();
            }}
            onClose={() => setPickerOpen(false)}
          />
        )}
      </form>
    </section>
  );
}

function DirectMessages({ messages, userId, locale }: { messages: ChatMessage[]; userId: string; locale: string }) {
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

function PartyMessages({ messages, log, userId, locale, isPartyMember, onOpenFriend }: PartyMessagesProps) {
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
