import type { PartyInvite, PartyMessage, RequestLists, ServerParty } from "@quillmere/common/records";
import { signedIn } from "../auth.ts";
import type { Context } from "../context.ts";
import type { Db } from "../db.ts";
import {
  deleteInvite,
  findInvite,
  insertInvite,
  invitedIds,
  invitesOf,
  type StoredInvite,
} from "../data/partyInvites.ts";
import { insertPartyMessage, partyAudience, recentPartyMessages } from "../data/partyMessages.ts";
import {
  PARTY_MAX_SIZE,
  addMember,
  blockedByAMember,
  currentPartyId,
  departParty,
  departure,
  ensureParty,
  leads,
  leadsParty,
  lockMembership,
  partyMemberIds,
  partyMembers,
} from "../data/parties.ts";
import { areFriends, blockedEitherWay } from "../data/social.ts";
import { findUserByUsername, usernameOf } from "../data/users.ts";
import { Fields, type Router, conflict, forbidden, notFound } from "../http.ts";
import { preview } from "../realtime.ts";
import { newId } from "../secrets.ts";
import { usernameKey } from "../usernames.ts";

const MESSAGES_SHOWN = 100;

const inviteGone = () => notFound("That party invitation no longer exists.");

async function requireInvite(db: Db, inviteId: string): Promise<StoredInvite> {
  const invite = await findInvite(db, inviteId);
  if (!invite) throw inviteGone();
  return invite;
}

export function registerPartyRoutes(router: Router, ctx: Context) {
  const notify = (userIds: Iterable<string>) => ctx.realtime.push(userIds, { type: "party_update" });

  const serverParty = async (partyId: string): Promise<ServerParty> => ({
    id: partyId,
    maxSize: PARTY_MAX_SIZE,
    members: await partyMembers(ctx.db, partyId, (userIds) => ctx.realtime.onlineAmong(userIds)),
  });

  /**
   * Moves a player whose membership is locked into another party; answers who they left behind. A party holding
   * someone the player blocked, or who blocked them, is refused with `closed`, as if it did not exist.
   */
  const joinParty = async (tx: Db, userId: string, partyId: string, closed: () => Error): Promise<string[]> => {
    await tx.lock("parties", [partyId]);
    if (await blockedByAMember(tx, partyId, userId)) throw closed();
    if ((await partyMemberIds(tx, partyId)).length >= PARTY_MAX_SIZE) throw conflict("That party is full.");
    const leftBehind = await departParty(tx, userId, false);
    await addMember(tx, partyId, userId, false, ctx.iso());
    return leftBehind;
  };

  router.add(
    "GET",
    "/party",
    signedIn(ctx, async (_request, { userId }) =>
      serverParty(
        (await currentPartyId(ctx.db, userId)) ??
          (await ctx.db.transaction((tx) => ensureParty(tx, userId, ctx.iso()))),
      ),
    ),
  );

  router.add(
    "GET",
    "/party/invites",
    signedIn(ctx, async (_request, { userId }): Promise<RequestLists<PartyInvite>> => {
      const partyId = await currentPartyId(ctx.db, userId);
      const incoming = await invitesOf(ctx.db, "player", userId);
      const outgoing = partyId ? await invitesOf(ctx.db, "party", partyId) : [];
      return { incoming, outgoing };
    }),
  );

  router.add(
    "POST",
    "/party/invite",
    signedIn(ctx, async (request, { userId }) => {
      const username = new Fields(request.body).text("username", { max: 32 });
      const target = await findUserByUsername(ctx.db, username, usernameKey(username));
      if (!target || (await blockedEitherWay(ctx.db, userId, target.id))) {
        throw notFound(`No player is named "${username}".`);
      }
      if (target.id === userId) throw conflict("You are already in your own party.");
      if (!(await areFriends(ctx.db, userId, target.id))) throw forbidden("Only friends can be invited to a party.");
      const members = await ctx.db.transaction(async (tx) => {
        const partyId = await ensureParty(tx, userId, ctx.iso());
        const memberIds = await partyMemberIds(tx, partyId);
        if (memberIds.includes(target.id)) throw conflict(`${target.username} is already in your party.`);
        const invited = await invitedIds(tx, partyId);
        if (invited.includes(target.id)) throw conflict(`${target.username} is already invited.`);
        if (memberIds.length + invited.length >= PARTY_MAX_SIZE) throw conflict("The party is full.");
        await insertInvite(tx, { id: newId("pinv"), partyId, fromId: userId, toId: target.id, createdAt: ctx.iso() });
        return memberIds;
      });
      ctx.realtime.push([target.id], { type: "party_invite", fromUsername: await usernameOf(ctx.db, userId) });
      notify(members);
    }),
  );

  router.add(
    "POST",
    "/party/invites/:id/accept",
    signedIn(ctx, async (request, { userId }) => {
      const invite = await requireInvite(ctx.db, request.params.id!);
      if (invite.toId !== userId) throw inviteGone();
      const leftBehind = await ctx.db.transaction(async (tx) => {
        const current = await lockMembership(tx, userId);
        if (!(await deleteInvite(tx, invite.id))) throw inviteGone();
        if (current === invite.partyId) return [];
        return joinParty(tx, userId, invite.partyId, inviteGone);
      });
      notify([...(await partyMemberIds(ctx.db, invite.partyId)), ...leftBehind]);
    }),
  );

  router.add(
    "POST",
    "/party/invites/:id/reject",
    signedIn(ctx, async (request, { userId }) => {
      const invite = await requireInvite(ctx.db, request.params.id!);
      if (invite.toId !== userId) throw inviteGone();
      await deleteInvite(ctx.db, invite.id);
      notify(await partyMemberIds(ctx.db, invite.partyId));
    }),
  );

  router.add(
    "DELETE",
    "/party/invites/:id",
    signedIn(ctx, async (request, { userId }) => {
      const invite = await requireInvite(ctx.db, request.params.id!);
      const isLeader = await leadsParty(ctx.db, invite.partyId, userId);
      if (invite.fromId !== userId && !isLeader) {
        if (invite.toId === userId) throw forbidden("Reject the invitation instead.");
        throw inviteGone();
      }
      await deleteInvite(ctx.db, invite.id);
      notify([...(await partyMemberIds(ctx.db, invite.partyId)), invite.toId]);
    }),
  );

  router.add(
    "DELETE",
    "/party/members/:userId",
    signedIn(ctx, async (request, { userId }) => {
      const targetId = request.params.userId!;
      if (targetId === userId) throw conflict("Leave the party instead of removing yourself.");
      const memberIds = await ctx.db.transaction(async (tx) => {
        const partyId = await lockMembership(tx, userId);
        const members = partyId ? await partyMemberIds(tx, partyId) : [];
        if (!members.includes(targetId)) throw notFound("That player is not in your party.");
        if (!(await leads(tx, userId))) throw forbidden("Only the party leader can remove members.");
        await departParty(tx, targetId, true);
        return members;
      });
      notify(memberIds);
    }),
  );

  router.add(
    "DELETE",
    "/party",
    signedIn(ctx, async (_request, { userId }) => {
      const leftBehind = await ctx.db.transaction(async (tx) => {
        await lockMembership(tx, userId);
        return departParty(tx, userId, false);
      });
      notify([...leftBehind, userId]);
    }),
  );

  router.add(
    "POST",
    "/party/:id/rejoin",
    signedIn(ctx, async (request, { userId }) => {
      const partyId = request.params.id!;
      const cannotRejoin = () => notFound("That party cannot be rejoined.");
      const leftBehind = await ctx.db.transaction(async (tx) => {
        const current = await lockMembership(tx, userId);
        if (current === partyId) return null;
        const left = await departure(tx, partyId, userId);
        // A party one was removed from is as closed as a party one never belonged to.
        if (!left || left.removed) throw cannotRejoin();
        if (current && (await partyMemberIds(tx, current)).length > 1)
          throw conflict("Leave your current party first.");
        // Someone there may have blocked the player, or been blocked by them, since they left.
        return joinParty(tx, userId, partyId, cannotRejoin);
      });
      if (leftBehind) notify([...(await partyMemberIds(ctx.db, partyId)), ...leftBehind]);
    }),
  );

  router.add(
    "GET",
    "/party/messages",
    signedIn(ctx, async (_request, { userId }): Promise<PartyMessage[]> => {
      const partyId = await currentPartyId(ctx.db, userId);
      // Members read what was said since they joined, not the conversation before them.
      return partyId ? recentPartyMessages(ctx.db, partyId, userId, MESSAGES_SHOWN) : [];
    }),
  );

  router.add(
    "POST",
    "/party/messages",
    signedIn(ctx, async (request, { userId }): Promise<PartyMessage> => {
      const body = new Fields(request.body).text("body", { max: 500 });
      const audience = await partyAudience(ctx.db, userId);
      if (!audience || audience.memberIds.length < 2) throw conflict("You are not in a party with anyone.");
      const message = { id: newId("pmsg"), createdAt: ctx.iso() };
      await insertPartyMessage(ctx.db, { ...message, partyId: audience.partyId, fromId: userId, body });
      ctx.realtime.push(
        audience.memberIds.filter((id) => id !== userId),
        { type: "party_message", fromUsername: audience.senderName, preview: preview(body) },
      );
      const fromUser = { id: userId, username: audience.senderName };
      return { id: message.id, fromUser, body, createdAt: message.createdAt };
    }),
  );
}
