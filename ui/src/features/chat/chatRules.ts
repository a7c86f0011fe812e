import type { ChatMessage, PartyMessage } from "@/lib/backend/types";

export const MESSAGE_MAX_LENGTH = 500;
export const PARTY_LOG_LIMIT = 80;

export interface PartyLogEntry {
  id: string;
  /** ISO time. */
  time: string;
  kind: "join" | "leave";
  name: string;
}

export type PartyTimelineItem = { kind: "message"; message: PartyMessage } | { kind: "log"; entry: PartyLogEntry };

/** The friend read the conversation: the user's messages to them that were unread now count as read. */
export function markReadBy(messages: ChatMessage[], friendId: string, userId: string, now: string): ChatMessage[] {
  return messages.map((message) =>
    message.fromId === userId && message.toId === friendId && !message.readAt ? { ...message, readAt: now } : message,
  );
}

export function clipMessage(text: string): string {
  return text.slice(0, MESSAGE_MAX_LENGTH);
}

export function countLabel(count: number): string {
  return count > 9 ? "9+" : String(count);
}

/** Join and leave entries between two member lists, given by user id → name. */
export function partyLogEntries(before: Map<string, string>, after: Map<string, string>, now: Date): PartyLogEntry[] {
  const time = now.toISOString();
  const ms = now.getTime();
  const joined = [...after].filter(([id]) => !before.has(id));
  const left = [...before].filter(([id]) => !after.has(id));
  return [
    ...joined.map(([id, name]) => ({ id: `j-${id}-${ms}`, time, kind: "join" as const, name: name || id })),
    ...left.map(([id, name]) => ({ id: `l-${id}-${ms}`, time, kind: "leave" as const, name: name || id })),
  ];
}

export function keepLastLogEntries(entries: PartyLogEntry[]): PartyLogEntry[] {
  return entries.slice(-PARTY_LOG_LIMIT);
}

/** Messages and log entries in the order of their ISO time texts; a message goes first on equal times. */
export function partyTimeline(messages: PartyMessage[], log: PartyLogEntry[]): PartyTimelineItem[] {
  const items: (PartyTimelineItem & { time: string })[] = [
    ...messages.map((message) => ({ kind: "message" as const, message, time: message.createdAt })),
    ...log.map((entry) => ({ kind: "log" as const, entry, time: entry.time })),
  ];
  return items.sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : 0));
}

/** Two-digit local hour and minute; empty for a time that cannot be read. */
export function clockTime(iso: string, locale: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit" });
}

export const EMOJI_CATEGORIES = [
  { key: "smileys", emoji: "😀 😄 😁 😂 🤣 😊 😉 😍 😘 😎 🤔 😏 😐 😴 😭 😱 😡 🥳 🤩 😇 🤗 🙃".split(" ") },
  { key: "gaming", emoji: "🎮 🕹️ 🏆 🥇 🎯 ⚔️ 🛡️ 🏹 🔥 💀 👾 🎲 ⭐ 💎 🪙 🗝️".split(" ") },
  { key: "hands", emoji: "👍 👎 👏 🙌 👊 ✊ 🤝 💪 🫡 🤞 👌 ✌️ 🤘 🙏 🫶 👀".split(" ") },
  { key: "hearts", emoji: "❤️ 🧡 💛 💚 💙 💜 🖤 🤍 💔 💯 ⚡ ✨ 🌟 💥 ☠️ 🎉".split(" ") },
] as const;
