import type { ChatMessage, ChatThread } from "@quillmere/common/records";
import type { Db } from "../db.ts";

interface MessageRow {
  id: string;
  from_id: string;
  to_id: string;
  body: string;
  created_at: string;
  read_at: string | null;
}

/** The recipient of a direct message, with everything the message depends on. */
export interface MessageTarget {
  id: string;
  sender: string;
  blocked: unknown;
  friends: unknown;
  mates: unknown;
}

function toMessage(row: MessageRow): ChatMessage {
  return {
    id: row.id,
    fromId: row.from_id,
    toId: row.to_id,
    body: row.body,
    createdAt: row.created_at,
    ...(row.read_at ? { readAt: row.read_at } : {}),
  };
}

/** Each conversation of the player's with its latest message, the latest first. */
export async function threadsOf(db: Db, userId: string): Promise<ChatThread[]> {
  const rows = await db.all<MessageRow & { other_id: string; other_username: string; unread: number }>(
    `WITH mine AS (
       SELECT *, CASE WHEN from_id = ? THEN to_id ELSE from_id END AS other_id
       FROM chat_messages WHERE from_id = ? OR to_id = ?)
     SELECT m.*, u.username AS other_username,
            (SELECT COUNT(*) FROM chat_messages c
             WHERE c.from_id = m.other_id AND c.to_id = ? AND c.read_at IS NULL) AS unread
     FROM mine m JOIN users u ON u.id = m.other_id
     WHERE m.seq = (SELECT MAX(seq) FROM mine WHERE other_id = m.other_id)
     ORDER BY m.seq DESC`,
    [userId, userId, userId, userId],
  );
  return rows.map((row) => ({
    otherUser: { id: row.other_id, username: row.other_username },
    lastMessage: toMessage(row),
    unreadCount: row.unread,
  }));
}

/** The latest `limit` messages between two players, oldest first. */
export async function conversation(db: Db, a: string, b: string, limit: number): Promise<ChatMessage[]> {
  const rows = await db.all<MessageRow>(
    `SELECT * FROM (
       SELECT * FROM chat_messages
       WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)
       ORDER BY seq DESC LIMIT ?) AS recent
     ORDER BY seq`,
    [a, b, b, a, limit],
  );
  return rows.map(toMessage);
}

/** Asked in one statement, since sending a message is the busiest operation of all. */
export function messageTarget(db: Db, senderId: string, recipientId: string): Promise<MessageTarget | undefined> {
  return db.one<MessageTarget>(
    `SELECT u.id, (SELECT username FROM users WHERE id = ?) AS sender,
       EXISTS (SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = u.id) OR (blocker_id = u.id AND blocked_id = ?)) AS blocked,
       EXISTS (SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = u.id) AS friends,
       EXISTS (SELECT 1 FROM party_members mine JOIN party_members theirs ON theirs.party_id = mine.party_id
               WHERE mine.user_id = ? AND theirs.user_id = u.id) AS mates
     FROM users u WHERE u.id = ?`,
    [senderId, senderId, senderId, senderId, senderId, recipientId],
  );
}

/** Stores a new, unread message; answers it. */
export async function insertMessage(
  db: Db,
  message: { id: string; fromId: string; toId: string; body: string; createdAt: string },
): Promise<ChatMessage> {
  const row: MessageRow = {
    id: message.id,
    from_id: message.fromId,
    to_id: message.toId,
    body: message.body,
    created_at: message.createdAt,
    read_at: null,
  };
  await db.run("INSERT INTO chat_messages (id, from_id, to_id, body, created_at) VALUES (?, ?, ?, ?, ?)", [
    row.id,
    row.from_id,
    row.to_id,
    row.body,
    row.created_at,
  ]);
  return toMessage(row);
}

/** Marks what one player sent another as read; answers how many messages were unread. */
export function markRead(db: Db, fromId: string, toId: string, readAt: string): Promise<number> {
  return db.run("UPDATE chat_messages SET read_at = ? WHERE from_id = ? AND to_id = ? AND read_at IS NULL", [
    readAt,
    fromId,
    toId,
  ]);
}
