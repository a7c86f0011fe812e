import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Friend } from "@/lib/backend/types";
import { FriendRow } from "./FriendRow";
import { knownPresence } from "@quillmere/common/records";

const SKELETON_ROWS = 3;

interface FriendGroupsProps {
  friends: Friend[];
  loaded: boolean;
  onRemove(friendId: string): void;
  onBlock(friendId: string): void;
  onReport(friend: Friend): void;
}

/** The friends, online ones first; only online friends can be invited. */
export function FriendGroups({ friends, loaded, onRemove, onBlock, onReport }: FriendGroupsProps) {
  const { t } = useTranslation();
  const [openMenuFor, setOpenMenuFor] = useState<string | null>(null);

  if (!loaded && friends.length === 0) {
    return (
      <section className="friends-section" aria-busy="true">
        <h2 className="section-label">{t("friends.online", { count: 0 })}</h2>
        {Array.from({ length: SKELETON_ROWS }, (_, index) => (
          <div key={index} className="skeleton skeleton-row" />
        ))}
      </section>
    );
  }
  if (friends.length === 0) return <p className="empty-state">{t("friends.empty")}</p>;

  const online = friends.filter((friend) => knownPresence(friend.status) !== "offline");
  const offline = friends.filter((friend) => knownPresence(friend.status) === "offline");
  return (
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
              onRemove={() => onRemove(friend.id)}
              onBlock={() => onBlock(friend.id)}
              onReport={() => onReport(friend)}
            />
          ))}
        </section>
      ),
  );
}
