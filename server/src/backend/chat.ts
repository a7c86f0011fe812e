import type { ChatMessage, ChatThread } from "@quillmere/common/records";
import type { Context } from "./context.ts";
import { Fields, type Router, forbidden } from "./http.ts";
import { partyMatesOf, preview } from "./party.ts";
import { newId } from "./secrets.ts";
import { signedIn } from "./sessions.ts";
import { areFriends, blockedEitherWay, visiblePlayer } from "./users.ts";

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
    signedIn(ctx, (_request, { userId }): ChatThread[] => {
      const rows = ctx.db
        .prepare(
          `WITH mine AS (
             SELECT *, CASE WHEN from_id = @me THEN to_id ELSE from_id END AS other_id
             FROM chat_messages WHERE from_id = @me OR to_id = @me)
           SELECT m.*, u.username AS other_username,
                  (SELECT COUNT(*) FROM chat_messages c
                   WHERE c.from_id = m.other_id AND c.to_id = @me AND c.read_at IS NULL) AS unread
           FROM mine m JOIN users u ON u.id = m.other_id
           WHERE m.seq = (SELECT MAX(seq) FROM mine WHERE other_id = m.other_id)
           ORDER BY m.seq DESC`,
        )
        .all({ me: userId }) as (MessageRow & { other_id: string; other_username: string; unread: number })[];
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
    signedIn(ctx, (request, { userId }): ChatMessage[] => {
      const other = visiblePlayer(ctx, userId, request.params.userId!);
      const rows = ctx.db
        .prepare(
          `SELECT * FROM (
             SELECT * FROM chat_messages
             WHERE (from_id = @me AND to_id = @other) OR (from_id = @other AND to_id = @me)
             ORDER BY seq DESC LIMIT @limit)
           ORDER BY seq`,
        )
        .all({ me: userId, other: other.id, limit: MESSAGES_SHOWN }) as MessageRow[];
      return rows.map(toMessage);
    }),
  );

  router.add(
    "POST",
    "/messages/:userId",
    signedIn(ctx, (request, { userId }): ChatMessage => {
      const body = new Fields(request.body).text("body", { max: 500 });
      const other = visiblePlayer(ctx, userId, request.params.userId!);
      if (other.id === userId) throw forbidden("You cannot message yourself.");
      // Direct messages go to friends and to party mates only, and never across a block.
      const reachable = areFriends(ctx, userId, other.id) || partyMatesOf(ctx, userId).includes(other.id);
      if (!reachable || blockedEitherWay(ctx, userId, other.id)) {
        throw forbidden(`You can only message friends and party members.`);
      }
      const row: MessageRow = { id: newId("msg"), from_id: userId, to_id: other.id, body, created_at: ctx.iso(), read_at: null };
      ctx.db
        .prepare("INSERT INTO chat_messages (id, from_id, to_id, body, created_at) VALUES (?, ?, ?, ?, ?)")
        .run(row.id, row.from_id, row.to_id, row.body, row.created_at);
      const username = ctx.db.prepare("SELECT username FROM users WHERE id = ?").pluck().get(userId) as string;
      ctx.realtime.push([other.id], { type: "chat_message", fromId: userId, fromUsername: username, preview: preview(body) });
      return toMessage(row);
    }),
  );

  router.add(
    "POST",
    "/messages/:userId/read",
    signedIn(ctx, (request, { userId }) => {
      const other = visiblePlayer(ctx, userId, request.params.userId!);
      const result = ctx.db
        .prepare("UPDATE chat_messages SET read_at = ? WHERE from_id = ? AND to_id = ? AND read_at IS NULL")
        .run(ctx.iso(), other.id, userId);
      if (result.changes > 0) ctx.realtime.push([other.id], { type: "chat_read", byId: userId });
    }),
  );
}
