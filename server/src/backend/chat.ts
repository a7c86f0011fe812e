import type { ChatMessage, ChatThread } from "@quillmere/common/records";
import type { Context } from "./context.ts";
import { Fields, type Router, forbidden, notFound } from "./http.ts";
import { preview } from "./party.ts";
import { newId } from "./secrets.ts";
import { signedIn } from "./sessions.ts";
import { visiblePlayer } from "./users.ts";

const MESSAGES_SHOWN = 100;

interface MessageRow {
  id: string;
  from_id: string;
  to_id: string;
  body: string;
  created_at: string;
  read_at: string | null;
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

export function registerChatRoutes(router: Router, ctx: Context) {
  router.add(
    "GET",
    "/messages/threads",
    signedIn(ctx, async (_request, { userId }): Promise<ChatThread[]> => {
      const rows = await ctx.db.all<MessageRow & { other_id: string; other_username: string; unread: number }>(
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
    }),
  );

  router.add(
    "GET",
    "/messages/:userId",
    signedIn(ctx, async (request, { userId }): Promise<ChatMessage[]> => {
      const other = await visiblePlayer(ctx, userId, request.params.userId!);
      const rows = await ctx.db.all<MessageRow>(
        `SELECT * FROM (
           SELECT * FROM chat_messages
           WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)
           ORDER BY seq DESC LIMIT ?) AS recent
         ORDER BY seq`,
        [userId, other.id, other.id, userId, MESSAGES_SHOWN],
      );
      return rows.map(toMessage);
    }),
  );

  router.add(
    "POST",
    "/messages/:userId",
    signedIn(ctx, async (request, { userId }): Promise<ChatMessage> => {
      const body = new Fields(request.body).text("body", { max: 500 });
      // Everything the message depends on, asked at once: this is the busiest operation of all.
      const other = await ctx.db.one<{ id: string; sender: string; blocked: unknown; friends: unknown; mates: unknown }>(
        `SELECT u.id, (SELECT username FROM users WHERE id = ?) AS sender,
           EXISTS (SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = u.id) OR (blocker_id = u.id AND blocked_id = ?)) AS blocked,
           EXISTS (SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = u.id) AS friends,
           EXISTS (SELECT 1 FROM party_members mine JOIN party_members theirs ON theirs.party_id = mine.party_id
                   WHERE mine.user_id = ? AND theirs.user_id = u.id) AS mates
         FROM users u WHERE u.id = ?`,
        [userId, userId, userId, userId, userId, request.params.userId!],
      );
      // A player who blocked the sender, or whom the sender blocked, looks missing, as everywhere.
      if (!other || (other.id !== userId && other.blocked)) throw notFound("No such player.");
      if (other.id === userId) throw forbidden("You cannot message yourself.");
      // Direct messages go to friends and to party mates only, and never across a block.
      if (!other.friends && !other.mates) throw forbidden(`You can only message friends and party members.`);
      const row: MessageRow = { id: newId("msg"), from_id: userId, to_id: other.id, body, created_at: ctx.iso(), read_at: null };
      await ctx.db.run("INSERT INTO chat_messages (id, from_id, to_id, body, created_at) VALUES (?, ?, ?, ?, ?)", [
        row.id,
        row.from_id,
        row.to_id,
        row.body,
        row.created_at,
      ]);
      ctx.realtime.push([other.id], { type: "chat_message", fromId: userId, fromUsername: other.sender, preview: preview(body) });
      return toMessage(row);
    }),
  );

  router.add(
    "POST",
    "/messages/:userId/read",
    signedIn(ctx, async (request, { userId }) => {
      const other = await visiblePlayer(ctx, userId, request.params.userId!);
      const marked = await ctx.db.run(
        "UPDATE chat_messages SET read_at = ? WHERE from_id = ? AND to_id = ? AND read_at IS NULL",
        [ctx.iso(), other.id, userId],
      );
      if (marked > 0) ctx.realtime.push([other.id], { type: "chat_read", byId: userId });
    }),
  );
}
