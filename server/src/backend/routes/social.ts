import type { Friend, FriendRequest, PlayerProfile, PlayerSummary, RequestLists } from "@quillmere/common/records";
import { signedIn } from "../auth.ts";
import type { Context } from "../context.ts";
import { deleteInvitesBetween } from "../data/partyInvites.ts";
import { separateParties } from "../data/parties.ts";
import {
  areFriends,
  befriend,
  block,
  blockedBy,
  deleteFriendRequest,
  deleteSentFriendRequest,
  friendRequests,
  friendsOf,
  incomingRequest,
  insertFriendRequest,
  insertReport,
  pendingRequestSender,
  requestTarget,
  searchPlayers,
  sentFriendRequest,
  separate,
  unblock,
} from "../data/social.ts";
import { findUserByUsername, playerExists } from "../data/users.ts";
import { Fields, type Router, badRequest, conflict, notFound, optionalFields } from "../http.ts";
import { visiblePlayer } from "../players.ts";
import { xpToNext } from "../progression.ts";
import { newId } from "../secrets.ts";
import { usernameKey } from "../usernames.ts";

const REPORT_REASONS = ["harassment", "cheating", "toxic", "spam", "other"] as const;
const SEARCH_RESULTS = 10;

export function registerSocialRoutes(router: Router, ctx: Context) {
  router.add(
    "GET",
    "/friends",
    signedIn(ctx, async (_request, { userId }): Promise<Friend[]> => {
      const rows = await friendsOf(ctx.db, userId);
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
      const incoming = await friendRequests(ctx.db, userId, "incoming");
      const outgoing = await friendRequests(ctx.db, userId, "outgoing");
      return { incoming, outgoing };
    }),
  );

  router.add(
    "POST",
    "/friends/requests",
    signedIn(ctx, async (request, { userId }): Promise<FriendRequest> => {
      const username = new Fields(request.body).text("username", { max: 32 });
      const named = await findUserByUsername(ctx.db, username, usernameKey(username));
      const target = named && (await requestTarget(ctx.db, userId, named.id));
      // Someone who blocked the sender does not exist as far as the sender can tell.
      if (!target || (!target.blocked_by_sender && target.blocked_sender))
        throw notFound(`No player is named "${username}".`);
      if (target.id === userId) throw badRequest("You cannot send a friend request to yourself.");
      if (target.blocked_by_sender) throw conflict(`Unblock ${target.username} first.`);
      if (target.friends) throw conflict(`${target.username} is already your friend.`);
      const id = newId("freq");
      await ctx.db.transaction(async (tx) => {
        // Both players are held, so that requests crossing each other cannot both be made.
        await tx.lock("users", [userId, target.id]);
        const sender = await pendingRequestSender(tx, userId, target.id);
        if (sender === userId) throw conflict(`You already sent ${target.username} a request.`);
        if (sender) throw conflict(`${target.username} already sent you a request: accept it instead.`);
        await insertFriendRequest(tx, { id, fromId: userId, toId: target.id, createdAt: ctx.iso() });
      });
      ctx.realtime.push([target.id], { type: "friend_request", fromUsername: target.sender_username });
      return sentFriendRequest(id, userId, target);
    }),
  );

  const requireIncomingRequest = async (requestId: string, userId: string) => {
    const row = await incomingRequest(ctx.db, requestId, userId);
    if (!row) throw notFound("That friend request no longer exists.");
    return row;
  };

  router.add(
    "POST",
    "/friends/requests/:id/accept",
    signedIn(ctx, async (request, { userId }) => {
      const row = await requireIncomingRequest(request.params.id!, userId);
      await ctx.db.transaction(async (tx) => {
        // Claimed by deleting it: a request answered twice at once makes one friendship and one answer.
        if ((await deleteFriendRequest(tx, row.id)) === 0) throw notFound("That friend request no longer exists.");
        await befriend(tx, row.from_id, row.to_id, ctx.iso());
      });
      // The accepter's own windows and devices refresh too, so none of them keeps offering the answered request.
      ctx.realtime.push([row.from_id, row.to_id], { type: "friend_accepted" });
    }),
  );

  router.add(
    "POST",
    "/friends/requests/:id/reject",
    signedIn(ctx, async (request, { userId }) => {
      const row = await requireIncomingRequest(request.params.id!, userId);
      await deleteFriendRequest(ctx.db, row.id);
    }),
  );

  router.add(
    "DELETE",
    "/friends/requests/:id",
    signedIn(ctx, async (request, { userId }) => {
      const deleted = await deleteSentFriendRequest(ctx.db, request.params.id!, userId);
      if (deleted === 0) throw notFound("That friend request no longer exists.");
    }),
  );

  router.add(
    "DELETE",
    "/friends/:id",
    signedIn(ctx, async (request, { userId }) => {
      const friendId = request.params.id!;
      if (!(await areFriends(ctx.db, userId, friendId))) throw notFound("That player is not your friend.");
      await ctx.db.transaction((tx) => separate(tx, userId, friendId));
      ctx.realtime.push([friendId], { type: "friend_removed", otherId: userId });
    }),
  );

  router.add(
    "GET",
    "/players/blocked",
    signedIn(ctx, (_request, { userId }): Promise<PlayerSummary[]> => blockedBy(ctx.db, userId)),
  );

  router.add(
    "GET",
    "/players/search",
    signedIn(ctx, async (request, { userId }): Promise<PlayerSummary[]> => {
      const text = (request.query.get("q") ?? "").trim();
      if ([...text].length < 2) throw badRequest('The search text "q" must have at least 2 characters.');
      if ([...text].length > 32) throw badRequest('The search text "q" must have at most 32 characters.');
      return searchPlayers(ctx.db, userId, text, SEARCH_RESULTS);
    }),
  );

  router.add(
    "GET",
    "/players/:id",
    signedIn(ctx, async (request, { userId }): Promise<PlayerProfile> => {
      const row = await visiblePlayer(ctx.db, userId, request.params.id!);
      const relation = row.id === userId ? "self" : (await areFriends(ctx.db, userId, row.id)) ? "friend" : "stranger";
      return {
        id: row.id,
        username: row.username,
        iconId: row.icon_id,
        level: row.level,
        xp: row.xp,
        xpToNext: xpToNext(row.level),
        status: (await ctx.realtime.isOnline(row.id)) ? "online" : "offline",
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
      const target = await visiblePlayer(ctx.db, userId, request.params.id!);
      if (target.id === userId) throw badRequest("You cannot block yourself.");
      const { wereFriends, partyToTell } = await ctx.db.transaction(async (tx) => {
        const partyToTell = await separateParties(tx, userId, target.id);
        await block(tx, userId, target.id, ctx.iso());
        await deleteInvitesBetween(tx, userId, target.id);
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
      const deleted = await unblock(ctx.db, userId, request.params.id!);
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
      const reportedId = request.params.id!;
      if (!(await playerExists(ctx.db, reportedId))) throw notFound("No such player.");
      if (reportedId === userId) throw badRequest("You cannot report yourself.");
      await insertReport(ctx.db, { reporterId: userId, reportedId, reason, details, createdAt: ctx.iso() });
    }),
  );
}
