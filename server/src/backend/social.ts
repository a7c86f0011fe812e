import type { Friend, FriendRequest, PlayerProfile, PlayerSummary, RequestLists } from "@quillmere/common/records";
import type { Context } from "./context.ts";
import { Fields, type Router, badRequest, conflict, notFound, optionalFields } from "./http.ts";
import { separateParties } from "./party.ts";
import { newId } from "./secrets.ts";
import { signedIn } from "./sessions.ts";
import {
  areFriends,
  blockedEitherWay,
  findByUsername,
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
function separate(ctx: Context, a: string, b: string): boolean {
  const removed = ctx.db
    .prepare("DELETE FROM friendships WHERE (user_id = @a AND friend_id = @b) OR (user_id = @b AND friend_id = @a)")
    .run({ a, b });
  ctx.db.prepare("DELETE FROM friend_requests WHERE (from_id = @a AND to_id = @b) OR (from_id = @b AND to_id = @a)").run({ a, b });
  return removed.changes > 0;
}

export function registerSocialRoutes(router: Router, ctx: Context) {
  const usernameOf = (id: string) => ctx.db.prepare("SELECT username FROM users WHERE id = ?").pluck().get(id) as string;

  router.add(
    "GET",
    "/friends",
    signedIn(ctx, (_request, { userId }): Friend[] => {
      const rows = ctx.db
        .prepare(
          `SELECT u.id, u.username, u.icon_id FROM friendships f JOIN users u ON u.id = f.friend_id
           WHERE f.user_id = ? ORDER BY u.username COLLATE NOCASE`,
        )
        .all(userId) as { id: string; username: string; icon_id: string }[];
      return rows.map((row) => ({
        id: row.id,
        username: row.username,
        avatarUrl: "",
        status: presenceOf(ctx, row.id),
        iconId: row.icon_id,
      }));
    }),
  );

  router.add(
    "GET",
    "/friends/requests",
    signedIn(ctx, (_request, { userId }): RequestLists<FriendRequest> => {
      const incoming = ctx.db.prepare(`${REQUEST_SELECT} WHERE r.to_id = ? ORDER BY r.created_at`).all(userId) as RequestRow[];
      const outgoing = ctx.db.prepare(`${REQUEST_SELECT} WHERE r.from_id = ? ORDER BY r.created_at`).all(userId) as RequestRow[];
      return { incoming: incoming.map(toFriendRequest), outgoing: outgoing.map(toFriendRequest) };
    }),
  );

  router.add(
    "POST",
    "/friends/requests",
    signedIn(ctx, (request, { userId }): FriendRequest => {
      const username = new Fields(request.body).text("username", { max: 32 });
      const target = findByUsername(ctx, username);
      // Someone who blocked the sender does not exist as far as the sender can tell.
      const blockedBySender = target && ctx.db.prepare("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?").get(userId, target.id);
      if (!target || (!blockedBySender && blockedEitherWay(ctx, userId, target.id))) {
        throw notFound(`No player is named "${username}".`);
      }
      if (target.id === userId) throw badRequest("You cannot send a friend request to yourself.");
      if (blockedBySender) throw conflict(`Unblock ${target.username} first.`);
      if (areFriends(ctx, userId, target.id)) throw conflict(`${target.username} is already your friend.`);
      const existing = ctx.db
        .prepare("SELECT from_id FROM friend_requests WHERE (from_id = @a AND to_id = @b) OR (from_id = @b AND to_id = @a)")
        .get({ a: userId, b: target.id }) as { from_id: string } | undefined;
      if (existing?.from_id === userId) throw conflict(`You already sent ${target.username} a request.`);
      if (existing) throw conflict(`${target.username} already sent you a request: accept it instead.`);
      const id = newId("freq");
      ctx.db
        .prepare("INSERT INTO friend_requests (id, from_id, to_id, created_at) VALUES (?, ?, ?, ?)")
        .run(id, userId, target.id, ctx.iso());
      ctx.realtime.push([target.id], { type: "friend_request", fromUsername: usernameOf(userId) });
      return toFriendRequest(ctx.db.prepare(`${REQUEST_SELECT} WHERE r.id = ?`).get(id) as RequestRow);
    }),
  );

  const incomingRequest = (requestId: string, userId: string): RequestRow => {
    const row = ctx.db.prepare(`${REQUEST_SELECT} WHERE r.id = ? AND r.to_id = ?`).get(requestId, userId) as RequestRow | undefined;
    if (!row) throw notFound("That friend request no longer exists.");
    return row;
  };

  router.add(
    "POST",
    "/friends/requests/:id/accept",
    signedIn(ctx, (request, { userId }) => {
      const row = incomingRequest(request.params.id!, userId);
      ctx.db.transaction(() => {
        ctx.db.prepare("DELETE FROM friend_requests WHERE id = ?").run(row.id);
        const befriend = ctx.db.prepare("INSERT OR IGNORE INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?)");
        befriend.run(row.from_id, row.to_id, ctx.iso());
        befriend.run(row.to_id, row.from_id, ctx.iso());
      })();
      // The accepter's own windows and devices refresh too, so none of them keeps offering the answered request.
      ctx.realtime.push([row.from_id, row.to_id], { type: "friend_accepted" });
    }),
  );

  router.add(
    "POST",
    "/friends/requests/:id/reject",
    signedIn(ctx, (request, { userId }) => {
      const row = incomingRequest(request.params.id!, userId);
      ctx.db.prepare("DELETE FROM friend_requests WHERE id = ?").run(row.id);
    }),
  );

  router.add(
    "DELETE",
    "/friends/requests/:id",
    signedIn(ctx, (request, { userId }) => {
      const result = ctx.db.prepare("DELETE FROM friend_requests WHERE id = ? AND from_id = ?").run(request.params.id!, userId);
      if (result.changes === 0) throw notFound("That friend request no longer exists.");
    }),
  );

  router.add(
    "DELETE",
    "/friends/:id",
    signedIn(ctx, (request, { userId }) => {
      const friendId = request.params.id!;
      if (!areFriends(ctx, userId, friendId)) throw notFound("That player is not your friend.");
      separate(ctx, userId, friendId);
      ctx.realtime.push([friendId], { type: "friend_removed", otherId: userId });
    }),
  );

  router.add(
    "GET",
    "/players/blocked",
    signedIn(ctx, (_request, { userId }): PlayerSummary[] => {
      const rows = ctx.db
        .prepare(
          `SELECT u.id, u.username, u.icon_id FROM blocks b JOIN users u ON u.id = b.blocked_id
           WHERE b.blocker_id = ? ORDER BY b.created_at`,
        )
        .all(userId) as { id: string; username: string; icon_id: string }[];
      return rows.map(toSummary);
    }),
  );

  router.add(
    "GET",
    "/players/search",
    signedIn(ctx, (request, { userId }): PlayerSummary[] => {
      const text = (request.query.get("q") ?? "").trim();
      if ([...text].length < 2) throw badRequest('The search text "q" must have at least 2 characters.');
      if ([...text].length > 32) throw badRequest('The search text "q" must have at most 32 characters.');
      const pattern = `%${text.replace(/[\\%_]/g, (character) => `\\${character}`)}%`;
      const rows = ctx.db
        .prepare(
          `SELECT id, username, icon_id FROM users
           WHERE username LIKE @pattern ESCAPE '\\' AND id != @me
             AND NOT EXISTS (SELECT 1 FROM blocks WHERE (blocker_id = @me AND blocked_id = users.id)
                                                     OR (blocker_id = users.id AND blocked_id = @me))
           ORDER BY (username LIKE @prefix ESCAPE '\\') DESC, username COLLATE NOCASE LIMIT @limit`,
        )
        .all({ pattern, me: userId, prefix: pattern.slice(1), limit: SEARCH_RESULTS }) as { id: string; username: string; icon_id: string }[];
      return rows.map(toSummary);
    }),
  );

  router.add(
    "GET",
    "/players/:id",
    signedIn(ctx, (request, { userId }): PlayerProfile => {
      const row = visiblePlayer(ctx, userId, request.params.id!);
      const relation = row.id === userId ? "self" : areFriends(ctx, userId, row.id) ? "friend" : "stranger";
      return {
        id: row.id,
        username: row.username,
        iconId: row.icon_id,
        level: row.level,
        xp: row.xp,
        xpToNext: xpToNext(row.level),
        status: presenceOf(ctx, row.id),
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
    signedIn(ctx, (request, { userId }) => {
      const target = visiblePlayer(ctx, userId, request.params.id!);
      if (target.id === userId) throw badRequest("You cannot block yourself.");
      const { wereFriends, partyToTell } = ctx.db.transaction(() => {
        ctx.db
          .prepare("INSERT OR IGNORE INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)")
          .run(userId, target.id, ctx.iso());
        ctx.db
          .prepare(
            `DELETE FROM party_invites WHERE (from_id = @a AND to_id = @b) OR (from_id = @b AND to_id = @a)`,
          )
          .run({ a: userId, b: target.id });
        return { wereFriends: separate(ctx, userId, target.id), partyToTell: separateParties(ctx, userId, target.id) };
      })();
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
    signedIn(ctx, (request, { userId }) => {
      const result = ctx.db.prepare("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?").run(userId, request.params.id!);
      if (result.changes === 0) throw notFound("That player is not blocked.");
    }),
  );

  router.add(
    "POST",
    "/players/:id/report",
    signedIn(ctx, (request, { userId }) => {
      const fields = optionalFields(request.body);
      const reason = fields.oneOf("reason", REPORT_REASONS);
      const details = fields.optionalText("details", { max: 500 });
      const target = ctx.db.prepare("SELECT id FROM users WHERE id = ?").pluck().get(request.params.id!) as string | undefined;
      if (!target) throw notFound("No such player.");
      if (target === userId) throw badRequest("You cannot report yourself.");
      ctx.db
        .prepare("INSERT INTO reports (reporter_id, reported_id, reason, details, created_at) VALUES (?, ?, ?, ?, ?)")
        .run(userId, target, reason, details, ctx.iso());
    }),
  );
}
