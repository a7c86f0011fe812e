import type { ChatMessage, ChatThread } from "@quillmere/common/records";
import { signedIn } from "../auth.ts";
import type { Context } from "../context.ts";
import { conversation, insertMessage, markRead, messageTarget, threadsOf } from "../data/chat.ts";
import { Fields, type Router, forbidden, notFound } from "../http.ts";
import { visiblePlayer } from "../players.ts";
import { preview } from "../realtime.ts";
import { newId } from "../secrets.ts";

const MESSAGES_SHOWN = 100;

export function registerChatRoutes(router: Router, ctx: Context) {
  router.add(
    "GET",
    "/messages/threads",
    signedIn(ctx, (_request, { userId }): Promise<ChatThread[]> => threadsOf(ctx.db, userId)),
  );

  router.add(
    "GET",
    "/messages/:userId",
    signedIn(ctx, async (request, { userId }): Promise<ChatMessage[]> => {
      const other = await visiblePlayer(ctx.db, userId, request.params.userId!);
      return conversation(ctx.db, userId, other.id, MESSAGES_SHOWN);
    }),
  );

  router.add(
    "POST",
    "/messages/:userId",
    signedIn(ctx, async (request, { userId }): Promise<ChatMessage> => {
      const body = new Fields(request.body).text("body", { max: 500 });
      const other = await messageTarget(ctx.db, userId, request.params.userId!);
      // A player who blocked the sender, or whom the sender blocked, looks missing, as everywhere.
      if (!other || (other.id !== userId && other.blocked)) throw notFound("No such player.");
      if (other.id === userId) throw forbidden("You cannot message yourself.");
      // Direct messages go to friends and to party mates only, and never across a block.
      if (!other.friends && !other.mates) throw forbidden(`You can only message friends and party members.`);
      const message = await insertMessage(ctx.db, {
        id: newId("msg"),
        fromId: userId,
        toId: other.id,
        body,
        createdAt: ctx.iso(),
      });
      ctx.realtime.push([other.id], {
        type: "chat_message",
        fromId: userId,
        fromUsername: other.sender,
        preview: preview(body),
      });
      return message;
    }),
  );

  router.add(
    "POST",
    "/messages/:userId/read",
    signedIn(ctx, async (request, { userId }) => {
      const other = await visiblePlayer(ctx.db, userId, request.params.userId!);
      const marked = await markRead(ctx.db, other.id, userId, ctx.iso());
      if (marked > 0) ctx.realtime.push([other.id], { type: "chat_read", byId: userId });
    }),
  );
}
