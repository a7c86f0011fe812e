import type { PartyInvite, PartyMessage, RequestLists, ServerParty } from "@quillmere/common/records";
import type { Context } from "./context.ts";
import { Fields, type Router, conflict, forbidden, notFound } from "./http.ts";
import { newId } from "./secrets.ts";
import { signedIn } from "./sessions.ts";
import { areFriends, blockedEitherWay, findByUsername } from "./users.ts";

export const PARTY_MAX_SIZE = 3;
const MESSAGES_SHOWN = 100;

export function currentPartyId(ctx: Context, userId: string): string | null {
  return (ctx.db.prepare("SELECT party_id FROM party_members WHERE user_id = ?").pluck().get(userId) as string) ?? null;
}

export function partyMemberIds(ctx: Context, partyId: string): string[] {
  return ctx.db.prepare("SELECT user_id FROM party_members WHERE party_id = ? ORDER BY seq").pluck().all(partyId) as string[];
}

/** Everyone who should refresh when something changes for this user's party. */
export function partyMatesOf(ctx: Context, userId: string): string[] {
  const partyId = currentPartyId(ctx, userId);
  return partyId ? partyMemberIds(ctx, partyId).filter((id) => id !== userId) : [];
}

/** Every player is in a party: alone, unless they joined someone. */
function ensureParty(ctx: Context, userId: string): string {
  const existing = currentPartyId(ctx, userId);
  if (existing) return existing;
  const partyId = newId("pty");
  ctx.db.prepare("INSERT INTO parties (id, created_at) VALUES (?, ?)").run(partyId, ctx.iso());
  addMember(ctx, partyId, userId, true);
  return partyId;
}

function addMember(ctx: Context, partyId: string, userId: string, isLeader: boolean) {
  const seq = ctx.db.prepare("SELECT COALESCE(MAX(seq), 0) + 1 FROM party_members WHERE party_id = ?").pluck().get(partyId);
  ctx.db
    .prepare("INSERT INTO party_members (party_id, user_id, is_leader, seq, joined_at) VALUES (?, ?, ?, ?, ?)")
    .run(partyId, userId, isLeader ? 1 : 0, seq, ctx.iso());
  ctx.db.prepare("DELETE FROM party_departures WHERE party_id = ? AND user_id = ?").run(partyId, userId);
}

/**
 * Takes a player out of their party. The longest-standing member inherits the lead; an empty party is gone.
 * Answers who is left, so that they can be told.
 */
export function departParty(ctx: Context, userId: string, removed: boolean): string[] {
  const partyId = currentPartyId(ctx, userId);
  if (!partyId) return [];
  const remaining = partyMemberIds(ctx, partyId).filter((id) => id !== userId);
  ctx.db.prepare("DELETE FROM party_members WHERE user_id = ?").run(userId);
  if (remaining.length === 0) {
    ctx.db.prepare("DELETE FROM parties WHERE id = ?").run(partyId);
    return [];
  }
  ctx.db
    .prepare("INSERT OR REPLACE INTO party_departures (party_id, user_id, removed) VALUES (?, ?, ?)")
    .run(partyId, userId, removed ? 1 : 0);
  const hasLeader = ctx.db.prepare("SELECT 1 FROM party_members WHERE party_id = ? AND is_leader = 1").get(partyId);
  if (!hasLeader) ctx.db.prepare("UPDATE party_members SET is_leader = 1 WHERE user_id = ?").run(remaining[0]);
  return remaining;
}

/** Whether a member of the party and the player have blocked one another. */
function blockedByAMember(ctx: Context, partyId: string, userId: string): boolean {
  return partyMemberIds(ctx, partyId).some((memberId) => blockedEitherWay(ctx, memberId, userId));
}

/**
 * Puts a blocked player out of the blocker's party and forgets every way back between the two: neither may
 * rejoin a party the other is in. Answers who was in the shared party, so that they can be told.
 */
export function separateParties(ctx: Context, blockerId: string, blockedId: string): string[] {
  const partyId = currentPartyId(ctx, blockerId);
  const shared = partyId !== null && currentPartyId(ctx, blockedId) === partyId;
  const members = shared ? partyMemberIds(ctx, partyId) : [];
  if (shared) departParty(ctx, blockedId, true);
  ctx.db
    .prepare(
      `DELETE FROM party_departures
       WHERE (user_id = @a AND party_id IN (SELECT party_id FROM party_members WHERE user_id = @b))
          OR (user_id = @b AND party_id IN (SELECT party_id FROM party_members WHERE user_id = @a))`,
    )
    .run({ a: blockerId, b: blockedId });
  return members;
}

function joinParty(ctx: Context, userId: string, partyId: string): string[] {
  const leftBehind = departParty(ctx, userId, false);
  addMember(ctx, partyId, userId, false);
  return leftBehind;
}

function toServerParty(ctx: Context, partyId: string): ServerParty {
  const rows = ctx.db
    .prepare(
      `SELECT u.id, u.username, u.icon_id, u.level, u.client_version, m.is_leader
       FROM party_members m JOIN users u ON u.id = m.user_id WHERE m.party_id = ? ORDER BY m.seq`,
    )
    .all(partyId) as { id: string; username: string; icon_id: string; level: number; client_version: string; is_leader: number }[];
  return {
    id: partyId,
    maxSize: PARTY_MAX_SIZE,
    members: rows.map((row) => ({
      userId: row.id,
      username: row.username,
      isLeader: row.is_leader === 1,
      iconId: row.icon_id,
      level: row.level,
      clientVersion: row.client_version,
      online: ctx.realtime.isOnline(row.id),
    })),
  };
}

interface InviteRow {
  id: string;
  party_id: string;
  from_id: string;
  from_username: string;
  from_icon: string;
  to_id: string;
  to_username: string;
  to_icon: string;
}

const INVITE_SELECT = `
  SELECT i.id, i.party_id, i.from_id, f.username AS from_username, f.icon_id AS from_icon,
         i.to_id, t.username AS to_username, t.icon_id AS to_icon
  FROM party_invites i JOIN users f ON f.id = i.from_id JOIN users t ON t.id = i.to_id`;

function toInvite(row: InviteRow): PartyInvite {
  return {
    id: row.id,
    partyId: row.party_id,
    fromUser: { username: row.from_username, iconId: row.from_icon },
    toUser: { id: row.to_id, username: row.to_username, iconId: row.to_icon },
  };
}

function findInvite(ctx: Context, inviteId: string): InviteRow {
  const row = ctx.db.prepare(`${INVITE_SELECT} WHERE i.id = ?`).get(inviteId) as InviteRow | undefined;
  if (!row) throw notFound("That party invitation no longer exists.");
  return row;
}

export function registerPartyRoutes(router: Router, ctx: Context) {
  const notify = (userIds: Iterable<string>) => ctx.realtime.push(userIds, { type: "party_update" });

  router.add(
    "GET",
    "/party",
    signedIn(ctx, (_request, { userId }) => toServerParty(ctx, ctx.db.transaction(() => ensureParty(ctx, userId))())),
  );

  router.add(
    "GET",
    "/party/invites",
    signedIn(ctx, (_request, { userId }): RequestLists<PartyInvite> => {
      const partyId = currentPartyId(ctx, userId);
      const incoming = ctx.db.prepare(`${INVITE_SELECT} WHERE i.to_id = ? ORDER BY i.created_at`).all(userId) as InviteRow[];
      const outgoing = partyId
        ? (ctx.db.prepare(`${INVITE_SELECT} WHERE i.party_id = ? ORDER BY i.created_at`).all(partyId) as InviteRow[])
        : [];
      return { incoming: incoming.map(toInvite), outgoing: outgoing.map(toInvite) };
    }),
  );

  router.add(
    "POST",
    "/party/invite",
    signedIn(ctx, (request, { userId }) => {
      const username = new Fields(request.body).text("username", { max: 32 });
      const target = findByUsername(ctx, username);
      if (!target || blockedEitherWay(ctx, userId, target.id)) throw notFound(`No player is named "${username}".`);
      if (target.id === userId) throw conflict("You are already in your own party.");
      if (!areFriends(ctx, userId, target.id)) throw forbidden("Only friends can be invited to a party.");
      const members = ctx.db.transaction(() => {
        const partyId = ensureParty(ctx, userId);
        const memberIds = partyMemberIds(ctx, partyId);
        if (memberIds.includes(target.id)) throw conflict(`${target.username} is already in your party.`);
        const invited = ctx.db.prepare("SELECT to_id FROM party_invites WHERE party_id = ?").pluck().all(partyId);
        if (invited.includes(target.id)) throw conflict(`${target.username} is already invited.`);
        if (memberIds.length + invited.length >= PARTY_MAX_SIZE) throw conflict("The party is full.");
        ctx.db
          .prepare("INSERT INTO party_invites (id, party_id, from_id, to_id, created_at) VALUES (?, ?, ?, ?, ?)")
          .run(newId("pinv"), partyId, userId, target.id, ctx.iso());
        return memberIds;
      })();
      const inviter = ctx.db.prepare("SELECT username FROM users WHERE id = ?").pluck().get(userId) as string;
      ctx.realtime.push([target.id], { type: "party_invite", fromUsername: inviter });
      notify(members);
    }),
  );

  router.add(
    "POST",
    "/party/invites/:id/accept",
    signedIn(ctx, (request, { userId }) => {
      const invite = findInvite(ctx, request.params.id!);
      if (invite.to_id !== userId) throw notFound("That party invitation no longer exists.");
      const leftBehind = ctx.db.transaction(() => {
        ctx.db.prepare("DELETE FROM party_invites WHERE id = ?").run(invite.id);
        if (currentPartyId(ctx, userId) === invite.party_id) return [];
        if (blockedByAMember(ctx, invite.party_id, userId)) throw notFound("That party invitation no longer exists.");
        if (partyMemberIds(ctx, invite.party_id).length >= PARTY_MAX_SIZE) throw conflict("That party is full.");
        return joinParty(ctx, userId, invite.party_id);
      })();
      notify([...partyMemberIds(ctx, invite.party_id), ...leftBehind]);
    }),
  );

  router.add(
    "POST",
    "/party/invites/:id/reject",
    signedIn(ctx, (request, { userId }) => {
      const invite = findInvite(ctx, request.params.id!);
      if (invite.to_id !== userId) throw notFound("That party invitation no longer exists.");
      ctx.db.prepare("DELETE FROM party_invites WHERE id = ?").run(invite.id);
      notify(partyMemberIds(ctx, invite.party_id));
    }),
  );

  router.add(
    "DELETE",
    "/party/invites/:id",
    signedIn(ctx, (request, { userId }) => {
      const invite = findInvite(ctx, request.params.id!);
      const isLeader = ctx.db
        .prepare("SELECT 1 FROM party_members WHERE party_id = ? AND user_id = ? AND is_leader = 1")
        .get(invite.party_id, userId);
      if (invite.from_id !== userId && !isLeader) {
        if (invite.to_id === userId) throw forbidden("Reject the invitation instead.");
        throw notFound("That party invitation no longer exists.");
      }
      ctx.db.prepare("DELETE FROM party_invites WHERE id = ?").run(invite.id);
      notify([...partyMemberIds(ctx, invite.party_id), invite.to_id]);
    }),
  );

  router.add(
    "DELETE",
    "/party/members/:userId",
    signedIn(ctx, (request, { userId }) => {
      const targetId = request.params.userId!;
      if (targetId === userId) throw conflict("Leave the party instead of removing yourself.");
      const partyId = currentPartyId(ctx, userId);
      const memberIds = partyId ? partyMemberIds(ctx, partyId) : [];
      if (!memberIds.includes(targetId)) throw notFound("That player is not in your party.");
      const isLeader = ctx.db.prepare("SELECT is_leader FROM party_members WHERE user_id = ?").pluck().get(userId);
      if (isLeader !== 1) throw forbidden("Only the party leader can remove members.");
      ctx.db.transaction(() => departParty(ctx, targetId, true))();
      notify(memberIds);
    }),
  );

  router.add(
    "DELETE",
    "/party",
    signedIn(ctx, (_request, { userId }) => {
      const leftBehind = ctx.db.transaction(() => departParty(ctx, userId, false))();
      notify([...leftBehind, userId]);
    }),
  );

  router.add(
    "POST",
    "/party/:id/rejoin",
    signedIn(ctx, (request, { userId }) => {
      const partyId = request.params.id!;
      if (currentPartyId(ctx, userId) === partyId) return;
      const departure = ctx.db
        .prepare("SELECT removed FROM party_departures WHERE party_id = ? AND user_id = ?")
        .get(partyId, userId) as { removed: number } | undefined;
      // A party one was removed from is as closed as a party one never belonged to.
      if (!departure || departure.removed === 1) throw notFound("That party cannot be rejoined.");
      const current = currentPartyId(ctx, userId);
      if (current && partyMemberIds(ctx, current).length > 1) throw conflict("Leave your current party first.");
      const leftBehind = ctx.db.transaction(() => {
        // Someone there blocked the player, or was blocked by them, since they left.
        if (blockedByAMember(ctx, partyId, userId)) throw notFound("That party cannot be rejoined.");
        if (partyMemberIds(ctx, partyId).length >= PARTY_MAX_SIZE) throw conflict("That party is full.");
        return joinParty(ctx, userId, partyId);
      })();
      notify([...partyMemberIds(ctx, partyId), ...leftBehind]);
    }),
  );

  router.add(
    "GET",
    "/party/messages",
    signedIn(ctx, (_request, { userId }): PartyMessage[] => {
      const partyId = currentPartyId(ctx, userId);
      if (!partyId) return [];
      // Members read what was said since they joined, not the conversation before them.
      const rows = ctx.db
        .prepare(
          `SELECT * FROM (
             SELECT pm.seq, pm.id, pm.from_id, u.username, pm.body, pm.created_at
             FROM party_messages pm JOIN users u ON u.id = pm.from_id
             WHERE pm.party_id = ? AND pm.created_at >= (SELECT joined_at FROM party_members WHERE user_id = ?)
             ORDER BY pm.seq DESC LIMIT ?)
           ORDER BY seq`,
        )
        .all(partyId, userId, MESSAGES_SHOWN) as { id: string; from_id: string; username: string; body: string; created_at: string }[];
      return rows.map((row) => ({
        id: row.id,
        fromUser: { id: row.from_id, username: row.username },
        body: row.body,
        createdAt: row.created_at,
      }));
    }),
  );

  router.add(
    "POST",
    "/party/messages",
    signedIn(ctx, (request, { userId }): PartyMessage => {
      const body = new Fields(request.body).text("body", { max: 500 });
      const partyId = currentPartyId(ctx, userId);
      const memberIds = partyId ? partyMemberIds(ctx, partyId) : [];
      if (!partyId || memberIds.length < 2) throw conflict("You are not in a party with anyone.");
      const message = { id: newId("pmsg"), createdAt: ctx.iso() };
      ctx.db
        .prepare("INSERT INTO party_messages (id, party_id, from_id, body, created_at) VALUES (?, ?, ?, ?, ?)")
        .run(message.id, partyId, userId, body, message.createdAt);
      const username = ctx.db.prepare("SELECT username FROM users WHERE id = ?").pluck().get(userId) as string;
      ctx.realtime.push(
        memberIds.filter((id) => id !== userId),
        { type: "party_message", fromUsername: username, preview: preview(body) },
      );
      return { id: message.id, fromUser: { id: userId, username }, body, createdAt: message.createdAt };
    }),
  );
}

export function preview(body: string): string {
  const characters = [...body];
  return characters.length <= 80 ? body : `${characters.slice(0, 79).join("")}…`;
}
