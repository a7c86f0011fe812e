import { useTranslation } from "react-i18next";
import { ProfileIcon } from "@/components/ProfileIcon";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { Friend } from "@/lib/backend/types";
import { knownPresence } from "@quillmere/common/records";
import type { ActiveChatTab } from "./ChatDockProvider";
import { countLabel } from "./chatRules";

interface ChatTabsProps {
  partyAvailable: boolean;
  partyActive: boolean;
  partyUnread: number;
  openFriendIds: string[];
  activeFriendId: string | null;
  friendById(friendId: string): Friend | undefined;
  unreadFrom(friendId: string): number;
  onToggle(tab: NonNullable<ActiveChatTab>): void;
  onClose(friendId: string): void;
}

/** The row of tabs under the dock: the party's first, then one per open conversation with its unread count. */
export function ChatTabs(props: ChatTabsProps) {
  const { partyAvailable, partyActive, partyUnread, openFriendIds, activeFriendId, onToggle } = props;
  const { t } = useTranslation();
  return (
    <div className="chatdock-tabs">
      {partyAvailable && (
        <button
          type="button"
          className={`chatdock-tab party${partyActive ? " active" : ""}`}
          aria-pressed={partyActive}
          onClick={() => onToggle({ kind: "party" })}
        >
          <span className="chatdock-group-glyph" aria-hidden="true">
            ⚑
          </span>
          <span className="chatdock-tab-name">{t("partyChat.title")}</span>
          {!partyActive && partyUnread > 0 && <span className="chatdock-tab-count">{countLabel(partyUnread)}</span>}
        </button>
      )}
      {openFriendIds.map((id) => {
        const friend = props.friendById(id);
        const isActive = id === activeFriendId;
        const count = props.unreadFrom(id);
        return (
          // The tab opens the conversation and its close button closes it: two buttons side by side, as a
          // button inside a button is announced as one control and cannot be reached by itself.
          <div key={id} className={`chatdock-tab${isActive ? " active" : ""}`}>
            <button
              type="button"
              className="chatdock-tab-open"
              aria-pressed={isActive}
              onClick={() => onToggle({ kind: "friend", userId: id })}
            >
              <ProfileIcon iconId={friend?.iconId ?? "pi_default"} size="sm" />
              <span className="chatdock-tab-name">{friend?.username ?? "…"}</span>
              <span className={`status-dot status-${knownPresence(friend?.status ?? "offline")}`} aria-hidden="true" />
              {!isActive && count > 0 && <span className="chatdock-tab-count">{countLabel(count)}</span>}
            </button>
            <button
              type="button"
              className="icon-btn chatdock-tab-close"
              aria-label={FIXED_TEXTS.closeTab}
              onClick={() => props.onClose(id)}
            >
              ×
            </button>
          </div>
        );
      })}
    </div>
  );
}
