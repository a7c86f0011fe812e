import type { Friend, FriendRequest, PlayerProfile, PlayerSummary, RequestLists } from "@quillmere/common/records";
import type { Context } from "./context.ts";
import type { Db } from "./db.ts";
import { Fields, type Router, badRequest, conflict, notFound, optionalFields } from "./http.ts";
import { separateParties } from "./party.ts";
import { newId } from "./secrets.ts";
import { signedIn } from "./sessions.ts";
import {
  areFriends,
  presenceOf,
  toSummary,
  visiblePlayer,
  xpToNext,
} from "./users.ts";

const REPORT_REASONS = ["harassment", "cheating", "toxic", "spam", "other"] as const;
const SEARCH_RESULTS = 10;

interface RequestRow {
  id: string;
  from_id: string;
  from_username: string;
  from_icon: string;
  to_id: string;
  to_username: string;
  to_icon: string;
}

const REQUEST_SELECT = `
  SELECT r.id, r.from_id, f.username AS from_username, f.icon_id AS from_icon,
         r.to_id, t.username AS to_username, t.icon_id AS to_icon
  FROM friend_requests r JOIN users f ON f.id = r.from_id JOIN users t ON t.id = r.to_id`;

function toFriendRequest(row: RequestRow): FriendRequest {
  return {
    id: row.id,
    fromUser: { id: row.from_id, username: row.from_username, iconId: row.from_icon },
    toUser: { id: row.to_id, username: row.to_username, iconId: row.to_icon },
  };
}

/** Ends a friendship and any pending request between two players; answers whether they were friends. */
async function separate(db: Db, a: string, b: string): Promise<boolean> {
  const removed = await db.run(
    "DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)",
    [a, b, b, a],
  );
  await db.run("DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)", [a, b, b, a]);
  return removed > 0;
}

export function registerSocialRoutes(router: Router, ctx: Context) {
  router.add(
    "GET",
    "/friends",
    signedIn(ctx, async (_request, { userId }): Promise<Friend[]> => {
      const rows = await ctx.db.all<{ id: string; username: string; icon_id: string }>(
        `SELECT u.id, u.username, u.icon_id FROM friendships f JOIN users u ON u.id = f.friend_id
         WHERE f.user_id = ? ORDER BY u.username`,
        [userId],
      );
      const online = await ctx.realtime.onlineAmong(rows.map((row) => row.id));
      return rows.map((row) => ({
        id: row.id,
        username: row.username,
        avatarUrl: "",
        status: online.has(row.id) ? "online" : "offline",
        iconId: row.icon_id,
      }));
    }),
  );

  router.add(
    "GET",
    "/friends/requests",
    signedIn(ctx, async (_request, { userId }): Promise<RequestLists<FriendRequest>> => {
      const incoming = await ctx.db.all<RequestRow>(`${REQUEST_SELECT} WHERE r.to_id = ? ORDER BY r.created_at`, [userId]);
      const outgoing = await ctx.db.all<RequestRow>(`${REQUEST_SELECT} WHERE r.from_id = ? ORDER BY r.created_at`, [userId]);
      return { incoming: incoming.map(toFriendRequest), outgoing: outgoing.map(toFriendRequest) };
    }),
  );

  router.add(
    "POST",
    "/friends/requests",
    signedIn(ctx, async (request, { userId }): Promise<FriendRequest> => {
      const username = new Fields(request.body).text("username", { max: 32 });
      const target = await ctx.db.one<{
        id: string;
        username: string;
        icon_id: string;
        sender_username: string;
        sender_icon: string;
        blocked_by_sender: unknown;
        blocked_sender: unknown;
        friends: unknown;
      }>(
        `SELECT u.id, u.username, u.icon_id, me.username AS sender_username, me.icon_id AS sender_icon,
           EXISTS (SELECT 1 FROM blocks WHERE blocker_id = me.id AND blocked_id = u.id) AS blocked_by_sender,
           EXISTS (SELECT 1 FROM blocks WHERE blocker_id = u.id AND blocked_id = me.id) AS blocked_sender,
           EXISTS (SELECT 1 FROM friendships WHERE user_id = me.id AND friend_id = u.id) AS friends
         FROM users u JOIN users me ON me.id = ? WHERE u.username = ?`,
        [userId, username],
      );
      // Someone who blocked the sender does not exist as far as the sender can tell.
      if (!target || (!target.blocked_by_sender && target.blocked_sender)) throw notFound(`No player is named "${username}".`);
      if (target.id === userId) throw badRequest("You cannot send a friend request to yourself.");
      if (target.blocked_by_sender) throw conflict(`Unblock ${target.username} first.`);
      if (target.friends) throw conflict(`${target.username} is already your friend.`);
      const id = newId("freq");
      await ctx.db.transaction(async (tx) => {
        // Both players are held, so that requests crossing each other cannot both be made.
        await tx.lock("users", [userId, target.id]);
        const existing = await tx.one<{ from_id: string }>(
          "SELECT from_id FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)",
          [userId, target.id, target.id, userId],
        );
        if (existing?.from_id === userId) throw conflict(`You already sent ${target.username} a request.`);
        if (existing) throw conflict(`${target.username} already sent you a request: accept it instead.`);
        await tx.run("INSERT INTO friend_requests (id, from_id, to_id, created_at) VALUES (?, ?, ?, ?)", [id, userId, target.id, ctx.iso()]);
      });
      ctx.realtime.push([target.id], { type: "friend_request", fromUsername: target.sender_username });
      return toFriendRequest({
        id,
        from_id: userId,
        from_username: target.sender_username,
        from_icon: target.sender_icon,
        to_id: target.id,
        to_username: target.username,
        to_icon: target.icon_id,
      });
    }),
  );

  const incomingRequest = async (requestId: string, userId: string): Promise<RequestRow> => {
    const row = await ctx.db.one<RequestRow>(`${REQUEST_SELECT} WHERE r.id = ? AND r.to_id = ?`, [requestId, userId]);
    if (!row) throw notFound("That friend request no longer exists.");
    return row;
  };

  router.add(
    "POST",
    "/friends/requests/:id/accept",
    signedIn(ctx, async (request, { userId }) => {
      const row = await incomingRequest(request.params.id!, userId);
      await ctx.db.transaction(async (tx) => {
        // Claimed by deleting it: a request answered twice at once makes one friendship and one answer.
        if ((await tx.run("DELETE FROM friend_requests WHERE id = ?", [row.id])) === 0) {
          throw notFound("That friend request no longer exists.");
        }
        const befriend = "INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING";
        await tx.run(befriend, [row.from_id, row.to_id, ctx.iso()]);
        await tx.run(befriend, [row.to_id, row.from_id, ctx.iso()]);
      });
      // The accepter's own windows and devices refresh too, so none of them keeps offering the answered request.
      ctx.realtime.push([row.from_id, row.to_id], { type: "friend_accepted" });
    }),
  );

  router.add(
    "POST",
    "/friends/requests/:id/reject",
    signedIn(ctx, async (request, { userId }) => {
      const row = await incomingRequest(request.params.id!, userId);
      await ctx.db.run("DELETE FROM friend_requests WHERE id = ?", [row.id]);
    }),
  );

  router.add(
    "DELETE",
    "/friends/requests/:id",
    signedIn(ctx, async (request, { userId }) => {
      const deleted = await ctx.db.run("DELETE FROM friend_requests WHERE id = ? AND from_id = ?", [request.params.id!, userId]);
      if (deleted === 0) throw notFound("That friend request no longer exists.");
    }),
  );

  router.add(
    "DELETE",
    "/friends/:id",
    signedIn(ctx, async (request, { userId }) => {
      const friendId = request.params.id!;
      if (!(await areFriends(ctx, userId, friendId))) throw notFound("That player is not your friend.");
      await ctx.db.transaction((tx) => separate(tx, userId, friendId));
      ctx.realtime.push([friendId], { type: "friend_removed", otherId: userId });
    }),
  );

  router.add(
    "GET",
    "/players/blocked",
    signedIn(ctx, async (_request, { userId }): Promise<PlayerSummary[]> => {
      const rows = await ctx.db.all<{ id: string; username: string; icon_id: string }>(
        `SELECT u.id, u.username, u.icon_id FROM blocks b JOIN users u ON u.id = b.blocked_id
         WHERE b.blocker_id = ? ORDER BY b.created_at`,
        [userId],
      );
      return rows.map(toSummary);
    }),
  );

  router.add(
    "GET",
    "/players/search",
    signedIn(ctx, async (request, { userId }): Promise<PlayerSummary[]> => {
      const text = (request.query.get("q") ?? "").trim();
      if ([...text].length < 2) throw badRequest('The search text "q" must have at least 2 characters.');
      if ([...text].length > 32) throw badRequest('The search text "q" must have at most 32 characters.');
      const pattern = `%${text.replace(/[\\%_]/g, (character) => `\\${character}`)}%`;
      const rows = await ctx.db.all<{ id: string; username: string; icon_id: string }>(
        `SELECT id, username, icon_id FROM users
         WHERE username LIKE ? ESCAPE '\\' AND id != ?
           AND NOT EXISTS (SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = users.id)
                                                   OR (blocker_id = users.id AND blocked_id = ?))
         ORDER BY (username LIKE ? ESCAPE '\\') DESC, username LIMIT ?`,
        [pattern, userId, userId, userId, pattern.slice(1), SEARCH_RESULTS],
      );
      return rows.map(toSummary);
    }),
  );

  router.add(
    "GET",
    "/players/:id",
    signedIn(ctx, async (request, { userId }): Promise<PlayerProfile> => {
      const row = await visiblePlayer(ctx, userId, request.params.id!);
      const relation = row.id === userId ? "self" : (await areFriends(ctx, userId, row.id)) ? "friend" : "stranger";
      return {
        id: row.id,
        username: row.username,
        iconId: row.icon_id,
        level: row.level,
        xp: row.xp,
        xpToNext: xpToNext(row.level),
        status: await presenceOf(ctx, row.id),
        rank: { tier: row.rank_tier, division: row.rank_division, lp: row.rank_lp },
        ...(row.region ? { region: row.region } : {}),
        ...(row.bio ? { bio: row.bio } : {}),
        relation,
      };
    }),
  );

  router.add(
    "POST",
    "/players/:id/block",
    signedIn(ctx, async (request, { userId }) => {
      const target = await visiblePlayer(ctx, userId, request.params.id!);
      if (target.id === userId) throw badRequest("You cannot block yourself.");
      const { wereFriends, partyToTell } = await ctx.db.transaction(async (tx) => {
        const partyToTell = await separateParties(tx, userId, target.id);
        await tx.run("INSERT INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING", [
          userId,
          target.id,
          ctx.iso(),
        ]);
        await tx.run("DELETE FROM party_invites WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)", [
          userId,
          target.id,
          target.id,
          userId,
        ]);
        return { wereFriends: await separate(tx, userId, target.id), partyToTell };
      });
      if (wereFriends) ctx.realtime.push([target.id], { type: "friend_removed", otherId: userId });
      ctx.realtime.push(
        partyToTell.filter((id) => id !== userId),
        { type: "party_update" },
      );
    }),
  );

  router.add(
    "DELETE",
    "/players/:id/block",
    signedIn(ctx, async (request, { userId }) => {
      const deleted = await ctx.db.run("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?", [userId, request.params.id!]);
      if (deleted === 0) throw notFound("That player is not blocked.");
    }),
  );

  router.add(
    "POST",
    "/players/:id/report",
    signedIn(ctx, async (request, { userId }) => {
      const fields = optionalFields(request.body);
      const reason = fields.oneOf("reason", REPORT_REASONS);
      const details = fields.optionalText("details", { max: 500 });
      const target = await ctx.db.one<{ id: string }>("SELECT id FROM users WHERE id = ?", [request.params.id!]);
      if (!target) throw notFound("No such player.");
      if (target.id === userId) throw badRequest("You cannot report yourself.");
      await ctx.db.run("INSERT INTO reports (reporter_id, reported_id, reason, details, created_at) VALUES (?, ?, ?, ?, ?)", [
        userId,
        target.id,
        reason,
        details,
        ctx.iso(),
      ]);
    }),
  );
}
