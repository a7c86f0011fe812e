import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link, useNavigate } from "react-router";
import { useToast } from "../../app/providers/ToastProvider";
import { ProfileIcon } from "../../components/ProfileIcon";
import { backend } from "../../lib/backend";
import type { Friend, FriendRequest, PlayerSummary, RequestLists } from "../../lib/backend/types";
import { useChatDock } from "../chat/ChatDockProvider";
import { usePartyContext } from "../party/PartyProvider";
import { ReportDialog } from "./ReportDialog";
import { knownPresence, toastSocialFailure } from "./socialFailure";

export const FRIENDS_REFRESH_MS = 20_000;
export const SEARCH_DELAY_MS = 180;
const RESULTS_HIDE_DELAY_MS = 150;
const NAME_MAX_LENGTH = 32;

export function FriendsScreen() {
  const { t } = useTranslation();
  const toast = useToast();
  const [friends, setFriends] = useState<Friend[]>([]);
  const [requests, setRequests] = useState<RequestLists<FriendRequest>>({ incoming: [], outgoing: [] });
  const [blocked, setBlocked] = useState<PlayerSummary[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [openMenuFor, setOpenMenuFor] = useState<string | null>(null);
  const [reporting, setReporting] = useState<Friend | null>(null);

  const reload = useCallback(async () => {
    // A failed list keeps what is shown.
    const [friendList, requestLists, blockedList] = await Promise.all([
      backend.getFriends().catch(() => null),
      backend.getFriendRequests().catch(() => null),
      backend.getBlockedPlayers().catch(() => null),
    ]);
    if (friendList) setFriends(friendList);
    if (requestLists) setRequests(requestLists);
    if (blockedList) setBlocked(blockedList);
    setLoaded(true);
  }, []);

  useEffect(() => {
    let live = true;
    const load = () => {
      if (live) void reload();
    };
    load();
    const timer = setInterval(load, FRIENDS_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [reload]);

  const failure = (error: unknown, fallback = t("friends.errorGeneric")) => toastSocialFailure(toast, t, error, fallback);

  const accept = async (request: FriendRequest) => {
    const sender = request.fromUser;
    const added = !friends.some((friend) => friend.id === sender.id);
    setRequests((lists) => ({ ...lists, incoming: lists.incoming.filter((entry) => entry.id !== request.id) }));
    if (added) {
      setFriends((list) => [
        ...list,
        { id: sender.id, username: sender.username, avatarUrl: "", status: "online", iconId: sender.iconId },
      ]);
    }
    try {
      await backend.acceptFriendRequest(request.id);
      toast.push({ kind: "success", message: t("friends.requestAccepted", { name: sender.username }) });
      void reload();
    } catch (error) {
      setRequests((lists) => ({ ...lists, incoming: [...lists.incoming, request] }));
      if (added) setFriends((list) => list.filter((friend) => friend.id !== sender.id));
      failure(error);
    }
  };

  const dropRequest = async (request: FriendRequest, side: keyof RequestLists<FriendRequest>) => {
    setRequests((lists) => ({ ...lists, [side]: lists[side].filter((entry) => entry.id !== request.id) }));
    try {
      await (side === "incoming" ? backend.rejectFriendRequest(request.id) : backend.cancelFriendRequest(request.id));
      void reload();
    } catch (error) {
      setRequests((lists) => ({ ...lists, [side]: [...lists[side], request] }));
      failure(error);
    }
  };

  const act = async (change: Promise<void>, doneText: string) => {
    try {
      await change;
      toast.push({ kind: "info", message: doneText });
      void reload();
    } catch (error) {
      failure(error);
    }
  };

  const online = friends.filter((friend) => knownPresence(friend.status) !== "offline");
  const offline = friends.filter((friend) => knownPresence(friend.status) === "offline");

  return (
    <div className="friends-root">
      <h1 className="friends-title">{t("friends.title")}</h1>
      <AddFriendBox onSent={reload} onFailure={(error) => failure(error, t("friends.errorSendRequest"))} />

      {requests.incoming.length > 0 && (
        <section className="friends-section">
          <h2 className="section-label">{t("friends.incoming", { count: requests.incoming.length })}</h2>
          {requests.incoming.map((request) => (
            <div key={request.id} className="friends-row">
              <span className="friends-identity">
                <ProfileIcon iconId={request.fromUser.iconId} size="sm" />
                <span className="friends-name">{request.fromUser.username}</span>
              </span>
              <span className="friends-activity">{t("friends.wantsToAdd")}</span>
              <span className="friends-actions">
                <button type="button" className="friends-btn friends-btn-reject" onClick={() => void dropRequest(request, "incoming")}>
                  {t("friends.reject")}
                </button>
                <button type="button" className="friends-btn friends-btn-accept" onClick={() => void accept(request)}>
                  {t("friends.accept")}
                </button>
              </span>
            </div>
          ))}
        </section>
      )}

      {requests.outgoing.length > 0 && (
        <section className="friends-section">
          <h2 className="section-label">{t("friends.outgoing", { count: requests.outgoing.length })}</h2>
          {requests.outgoing.map((request) => (
            <div key={request.id} className="friends-row dim">
              <span className="friends-identity">
                <ProfileIcon iconId={request.toUser.iconId} size="sm" />
                <span className="friends-name">{request.toUser.username}</span>
              </span>
              <span className="friends-activity">{t("friends.pending")}</span>
              <span className="friends-actions">
                <button type="button" className="friends-btn" onClick={() => void dropRequest(request, "outgoing")}>
                  {t("common.cancel")}
                </button>
              </span>
            </div>
          ))}
        </section>
      )}

      {!loaded && friends.length === 0 ? (
        <section className="friends-section" aria-busy="true">
          <h2 className="section-label">{t("friends.online", { count: 0 })}</h2>
          {[0, 1, 2].map((index) => (
            <div key={index} className="skeleton skeleton-row" />
          ))}
        </section>
      ) : friends.length === 0 ? (
        <p className="empty-state">{t("friends.empty")}</p>
      ) : (
        (
          [
            ["online", online],
            ["offline", offline],
          ] as const
        ).map(
          ([group, list]) =>
            list.length > 0 && (
              <section key={group} className="friends-section">
                <h2 className="section-label">{t(`friends.${group}`, { count: list.length })}</h2>
                {list.map((friend) => (
                  <FriendRow
                    key={friend.id}
                    friend={friend}
                    invitable={group === "online"}
                    menuOpen={openMenuFor === friend.id}
                    onMenu={(open) => setOpenMenuFor(open ? friend.id : null)}
                    onRemove={() => void act(backend.removeFriend(friend.id), t("friends.removed"))}
                    onBlock={() => void act(backend.blockPlayer(friend.id), t("friends.blocked"))}
                    onReport={() => setReporting(friend)}
                  />
                ))}
              </section>
            ),
        )
      )}

      {blocked.length > 0 && (
        <section className="friends-section">
          <h2 className="section-label">{t("friends.blockedList", { count: blocked.length })}</h2>
          {blocked.map((player) => (
            <div key={player.id} className="friends-row blocked">
              <span className="friends-identity">
                <ProfileIcon iconId={player.iconId} size="sm" />
                <span className="friends-name">{player.username}</span>
              </span>
              <span className="friends-activity">{t("friends.status.blocked")}</span>
              <span className="friends-actions">
                <button
                  type="button"
                  className="friends-btn"
                  onClick={() => void act(backend.unblockPlayer(player.id), t("friends.unblocked"))}
                >
                  {t("friends.unblock")}
                </button>
              </span>
            </div>
          ))}
        </section>
      )}

      {reporting && (
        <ReportDialog player={reporting} onClose={() => setReporting(null)} onFailure={(error) => failure(error)} />
      )}
    </div>
  );
}

interface FriendRowProps {
  friend: Friend;
  invitable: boolean;
  menuOpen: boolean;
  onMenu(open: boolean): void;
  onRemove(): void;
  onBlock(): void;
  onReport(): void;
}

function FriendRow({ friend, invitable, menuOpen, onMenu, onRemove, onBlock, onReport }: FriendRowProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { openFriend } = useChatDock();
  const party = usePartyContext();
  const presence = knownPresence(friend.status);
  const reachable = presence === "online" || presence === "in_lobby";
  const menuItem = (label: string, action: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      className={`friends-menu-item${danger ? " danger" : ""}`}
      onClick={() => {
        onMenu(false);
        action();
      }}
    >
      {label}
    </button>
  );

  return (
    <div className="friends-row" onMouseLeave={() => menuOpen && onMenu(false)}>
      <Link to={`/players/${encodeURIComponent(friend.id)}`} className="friends-identity">
        {friend.iconId ? (
          <ProfileIcon iconId={friend.iconId} size="sm" />
        ) : (
          <span className={`status-dot status-${presence}`} aria-hidden="true" />
        )}
        <span className="friends-name">{friend.username}</span>
      </Link>
      <span className="friends-activity">{friend.activity || t(`friends.status.${presence}`)}</span>
      <span className="friends-actions">
        <button
          type="button"
          className="icon-btn"
          title={t("friends.message")}
          aria-label={t("friends.message")}
          onClick={() => openFriend(friend.id)}
        >
          ✉
        </button>
        {party.isInParty(friend.id) ? (
          <button
            type="button"
            className="friends-btn friends-in-party"
            title={t("friends.kickFromPartyHint")}
            onClick={() => void party.removeMember(friend.id)}
          >
            {t("friends.inParty")}
          </button>
        ) : invitable && reachable && party.canInvite ? (
          <button
            type="button"
            className="friends-btn friends-btn-invite"
            onClick={() => void party.invite({ id: friend.id, username: friend.username, iconId: friend.iconId })}
          >
            {t("friends.invite")}
          </button>
        ) : (
          <span className="friends-btn friends-btn-placeholder" aria-hidden="true" />
        )}
        <button
          type="button"
          className="icon-btn"
          title={t("common.more")}
          aria-label={t("common.more")}
          aria-expanded={menuOpen}
          onClick={() => onMenu(!menuOpen)}
        >
          ⋯
        </button>
      </span>
      {menuOpen && (
        <div className="friends-menu" role="menu">
          {menuItem(t("friends.viewProfile"), () => void navigate(`/players/${encodeURIComponent(friend.id)}`))}
          {menuItem(t("friends.message"), () => openFriend(friend.id))}
          {menuItem(t("friends.remove"), onRemove)}
          {menuItem(t("friends.block"), onBlock)}
          {menuItem(t("friends.report"), onReport, true)}
        </div>
      )}
    </div>
  );
}

function AddFriendBox({ onSent, onFailure }: { onSent(): Promise<void>; onFailure(error: unknown): void }) {
  const { t } = useTranslation();
  const { push } = useToast();
  const [text, setText] = useState("");
  const [results, setResults] = useState<PlayerSummary[]>([]);
  const [focused, setFocused] = useState(false);
  const [sending, setSending] = useState(false);
  const sendingNow = useRef(false);
  const searchCount = useRef(0);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const input = useRef<HTMLInputElement>(null);
  const trimmed = text.trim();

  useEffect(() => {
    const searchId = ++searchCount.current;
    if (trimmed.length < 2) {
      setResults([]);
      return;
    }
    const timer = setTimeout(() => {
      backend
        .searchPlayers(trimmed)
        .then((found) => {
          if (searchId === searchCount.current) setResults(found);
        })
        .catch(() => {});
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [trimmed]);

  useEffect(() => () => clearTimeout(hideTimer.current), []);

  const send = async (username: string) => {
    if (sendingNow.current) return;
    sendingNow.current = true;
    setSending(true);
    try {
      const request = await backend.sendFriendRequest(username);
      push({ kind: "success", message: t("friends.requestSent", { name: request.toUser.username }) });
      setText("");
      setResults([]);
      void onSent();
    } catch (error) {
      onFailure(error);
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
  };

  return (
    <form
      className="friends-add"
      onSubmit={(event) => {
        event.preventDefault();
        if (trimmed.length >= 3) void send(trimmed);
      }}
    >
      <input
        ref={input}
        className="input"
        value={text}
        maxLength={NAME_MAX_LENGTH}
        placeholder={t("friends.addPlaceholder")}
        aria-label={t("friends.addPlaceholder")}
        onChange={(event) => setText(event.target.value)}
        onFocus={() => {
          clearTimeout(hideTimer.current);
          setFocused(true);
        }}
        onBlur={() => {
          hideTimer.current = setTimeout(() => setFocused(false), RESULTS_HIDE_DELAY_MS);
        }}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          clearTimeout(hideTimer.current);
          setFocused(false);
          input.current?.blur();
        }}
      />
      <button type="submit" className="btn btn-primary" disabled={trimmed.length < 3 || sending}>
        {t("friends.addSend")}
      </button>
      {focused && results.length > 0 && (
        <div className="friends-search-results" role="listbox">
          {results.map((player) => (
            <button
              key={player.id}
              type="button"
              role="option"
              aria-selected={false}
              className="friends-search-result"
              disabled={sending}
              onClick={() => void send(player.username)}
            >
              <ProfileIcon iconId={player.iconId} size="sm" />
              {player.username}
              <span className="friends-search-result-action">+ {t("friends.invite")}</span>
            </button>
          ))}
        </div>
      )}
    </form>
  );
}
