import type { PartyInvite, PartyMessage, RequestLists, ServerParty } from "@quillmere/common/records";
import type { Context } from "./context.ts";
import type { Db } from "./db.ts";
import { Fields, type Router, conflict, forbidden, notFound } from "./http.ts";
import { newId } from "./secrets.ts";
import { signedIn } from "./sessions.ts";
import { areFriends, blockedEitherWay, findByUsername } from "./users.ts";

export const PARTY_MAX_SIZE = 3;
const MESSAGES_SHOWN = 100;

export async function currentPartyId(db: Db, userId: string): Promise<string | null> {
  return (await db.one<{ party_id: string }>("SELECT party_id FROM party_members WHERE user_id = ?", [userId]))?.party_id ?? null;
}

export async function partyMemberIds(db: Db, partyId: string): Promise<string[]> {
  const rows = await db.all<{ user_id: string }>("SELECT user_id FROM party_members WHERE party_id = ? ORDER BY seq", [partyId]);
  return rows.map((row) => row.user_id);
}

/** Everyone who should refresh when something changes for this user's party. */
export async function partyMatesOf(ctx: Context, userId: string): Promise<string[]> {
  const partyId = await currentPartyId(ctx.db, userId);
  return partyId ? (await partyMemberIds(ctx.db, partyId)).filter((id) => id !== userId) : [];
}

/**
 * Holds a player's row and then their party's, so that membership checks and the changes they allow are not
 * split by another request. Answers the party, if any.
 */
async function lockMembership(tx: Db, userId: string): Promise<string | null> {
  await tx.lock("users", [userId]);
  const partyId = await currentPartyId(tx, userId);
  if (partyId) await tx.lock("parties", [partyId]);
  return partyId;
}

/** Every player is in a party: alone, unless they joined someone. Needs the player's membership locked. */
async function ensureParty(ctx: Context, tx: Db, userId: string): Promise<string> {
  const existing = await lockMembership(tx, userId);
  if (existing) return existing;
  const partyId = newId("pty");
  await tx.run("INSERT INTO parties (id, created_at) VALUES (?, ?)", [partyId, ctx.iso()]);
  await addMember(ctx, tx, partyId, userId, true);
  return partyId;
}

async function addMember(ctx: Context, tx: Db, partyId: string, userId: string, isLeader: boolean) {
  const next = await tx.one<{ seq: number }>("SELECT COALESCE(MAX(seq), 0) + 1 AS seq FROM party_members WHERE party_id = ?", [
    partyId,
  ]);
  await tx.run("INSERT INTO party_members (party_id, user_id, is_leader, seq, joined_at) VALUES (?, ?, ?, ?, ?)", [
    partyId,
    userId,
    isLeader ? 1 : 0,
    next!.seq,
    ctx.iso(),
  ]);
  await tx.run("DELETE FROM party_departures WHERE party_id = ? AND user_id = ?", [partyId, userId]);
}

/**
 * Takes a player out of their party. The longest-standing member inherits the lead; an empty party is gone.
 * Answers who is left, so that they can be told.
 */
export async function departParty(tx: Db, userId: string, removed: boolean): Promise<string[]> {
  const partyId = await currentPartyId(tx, userId);
  if (!partyId) return [];
  await tx.lock("parties", [partyId]);
  const remaining = (await partyMemberIds(tx, partyId)).filter((id) => id !== userId);
  await tx.run("DELETE FROM party_members WHERE user_id = ?", [userId]);
  if (remaining.length === 0) {
    await tx.run("DELETE FROM parties WHERE id = ?", [partyId]);
    return [];
  }
  await tx.run(
    `INSERT INTO party_departures (party_id, user_id, removed) VALUES (?, ?, ?)
     ON CONFLICT (party_id, user_id) DO UPDATE SET removed = excluded.removed`,
    [partyId, userId, removed ? 1 : 0],
  );
  const hasLeader = await tx.one("SELECT 1 AS found FROM party_members WHERE party_id = ? AND is_leader = 1", [partyId]);
  if (!hasLeader) await tx.run("UPDATE party_members SET is_leader = 1 WHERE user_id = ?", [remaining[0]!]);
  return remaining;
}

/** Whether a member of the party and the player have blocked one another. */
async function blockedByAMember(ctx: Context, tx: Db, partyId: string, userId: string): Promise<boolean> {
  for (const memberId of await partyMemberIds(tx, partyId)) {
    if (await blockedEitherWay(ctx, memberId, userId, tx)) return true;
  }
  return false;
}

/**
 * Puts a blocked player out of the blocker's party and forgets every way back between the two: neither may
 * rejoin a party the other is in. Answers who was in the shared party, so that they can be told.
 */
export async function separateParties(tx: Db, blockerId: string, blockedId: string): Promise<string[]> {
  await tx.lock("users", [blockerId, blockedId]);
  const partyId = await currentPartyId(tx, blockerId);
  const shared = partyId !== null && (await currentPartyId(tx, blockedId)) === partyId;
  const members = shared ? await partyMemberIds(tx, partyId) : [];
  if (shared) await departParty(tx, blockedId, true);
  await tx.run(
    `DELETE FROM party_departures
     WHERE (user_id = ? AND party_id IN (SELECT party_id FROM party_members WHERE user_id = ?))
        OR (user_id = ? AND party_id IN (SELECT party_id FROM party_members WHERE user_id = ?))`,
    [blockerId, blockedId, blockedId, blockerId],
  );
  return members;
}

/**
 * Moves a player whose membership is locked into another party; answers who they left behind. A party holding
 * someone the player blocked, or who blocked them, is refused with `closed`, as if it did not exist.
 */
async function joinParty(ctx: Context, tx: Db, userId: string, partyId: string, closed: () => Error): Promise<string[]> {
  await tx.lock("parties", [partyId]);
  if (await blockedByAMember(ctx, tx, partyId, userId)) throw closed();
  if ((await partyMemberIds(tx, partyId)).length >= PARTY_MAX_SIZE) throw conflict("That party is full.");
  const leftBehind = await departParty(tx, userId, false);
  await addMember(ctx, tx, partyId, userId, false);
  return leftBehind;
}

async function toServerParty(ctx: Context, partyId: string): Promise<ServerParty> {
  const rows = await ctx.db.all<{
    id: string;
    username: string;
    icon_id: string;
    level: number;
    client_version: string;
    is_leader: number;
  }>(
    `SELECT u.id, u.username, u.icon_id, u.level, u.client_version, m.is_leader
     FROM party_members m JOIN users u ON u.id = m.user_id WHERE m.party_id = ? ORDER BY m.seq`,
    [partyId],
  );
  const online = await ctx.realtime.onlineAmong(rows.map((row) => row.id));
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
      online: online.has(row.id),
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

async function findInvite(db: Db, inviteId: string): Promise<InviteRow> {
  const row = await db.one<InviteRow>(`${INVITE_SELECT} WHERE i.id = ?`, [inviteId]);
  if (!row) throw notFound("That party invitation no longer exists.");
  return row;
}

export function registerPartyRoutes(router: Router, ctx: Context) {
  const notify = (userIds: Iterable<string>) => ctx.realtime.push(userIds, { type: "party_update" });
  const usernameOf = async (id: string) => (await ctx.db.one<{ username: string }>("SELECT username FROM users WHERE id = ?", [id]))!.username;

  router.add(
    "GET",
    "/party",
    signedIn(ctx, async (_request, { userId }) =>
      toServerParty(ctx, (await currentPartyId(ctx.db, userId)) ?? (await ctx.db.transaction((tx) => ensureParty(ctx, tx, userId)))),
    ),
  );

  router.add(
    "GET",
    "/party/invites",
    signedIn(ctx, async (_request, { userId }): Promise<RequestLists<PartyInvite>> => {
      const partyId = await currentPartyId(ctx.db, userId);
      const incoming = await ctx.db.all<InviteRow>(`${INVITE_SELECT} WHERE i.to_id = ? ORDER BY i.created_at`, [userId]);
      const outgoing = partyId ? await ctx.db.all<InviteRow>(`${INVITE_SELECT} WHERE i.party_id = ? ORDER BY i.created_at`, [partyId]) : [];
      return { incoming: incoming.map(toInvite), outgoing: outgoing.map(toInvite) };
    }),
  );

  router.add(
    "POST",
    "/party/invite",
    signedIn(ctx, async (request, { userId }) => {
      const username = new Fields(request.body).text("username", { max: 32 });
      const target = await findByUsername(ctx, username);
      if (!target || (await blockedEitherWay(ctx, userId, target.id))) throw notFound(`No player is named "${username}".`);
      if (target.id === userId) throw conflict("You are already in your own party.");
      if (!(await areFriends(ctx, userId, target.id))) throw forbidden("Only friends can be invited to a party.");
      const members = await ctx.db.transaction(async (tx) => {
        const partyId = await ensureParty(ctx, tx, userId);
        const memberIds = await partyMemberIds(tx, partyId);
        if (memberIds.includes(target.id)) throw conflict(`${target.username} is already in your party.`);
        const invited = (await tx.all<{ to_id: string }>("SELECT to_id FROM party_invites WHERE party_id = ?", [partyId])).map(
          (row) => row.to_id,
        );
        if (invited.includes(target.id)) throw conflict(`${target.username} is already invited.`);
        if (memberIds.length + invited.length >= PARTY_MAX_SIZE) throw conflict("The party is full.");
        await tx.run("INSERT INTO party_invites (id, party_id, from_id, to_id, created_at) VALUES (?, ?, ?, ?, ?)", [
          newId("pinv"),
          partyId,
          userId,
          target.id,
          ctx.iso(),
        ]);
        return memberIds;
      });
      ctx.realtime.push([target.id], { type: "party_invite", fromUsername: await usernameOf(userId) });
      notify(members);
    }),
  );

  router.add(
    "POST",
    "/party/invites/:id/accept",
    signedIn(ctx, async (request, { userId }) => {
      const invite = await findInvite(ctx.db, request.params.id!);
      if (invite.to_id !== userId) throw notFound("That party invitation no longer exists.");
      const leftBehind = await ctx.db.transaction(async (tx) => {
        const current = await lockMembership(tx, userId);
        if ((await tx.run("DELETE FROM party_invites WHERE id = ?", [invite.id])) === 0) {
          throw notFound("That party invitation no longer exists.");
        }
        if (current === invite.party_id) return [];
        return joinParty(ctx, tx, userId, invite.party_id, () => notFound("That party invitation no longer exists."));
      });
      notify([...(await partyMemberIds(ctx.db, invite.party_id)), ...leftBehind]);
    }),
  );

  router.add(
    "POST",
    "/party/invites/:id/reject",
    signedIn(ctx, async (request, { userId }) => {
      const invite = await findInvite(ctx.db, request.params.id!);
      if (invite.to_id !== userId) throw notFound("That party invitation no longer exists.");
      await ctx.db.run("DELETE FROM party_invites WHERE id = ?", [invite.id]);
      notify(await partyMemberIds(ctx.db, invite.party_id));
    }),
  );

  router.add(
    "DELETE",
    "/party/invites/:id",
    signedIn(ctx, async (request, { userId }) => {
      const invite = await findInvite(ctx.db, request.params.id!);
      const isLeader = await ctx.db.one(
        "SELECT 1 AS found FROM party_members WHERE party_id = ? AND user_id = ? AND is_leader = 1",
        [invite.party_id, userId],
      );
      if (invite.from_id !== userId && !isLeader) {
        if (invite.to_id === userId) throw forbidden("Reject the invitation instead.");
        throw notFound("That party invitation no longer exists.");
      }
      await ctx.db.run("DELETE FROM party_invites WHERE id = ?", [invite.id]);
      notify([...(await partyMemberIds(ctx.db, invite.party_id)), invite.to_id]);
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
        const leader = await tx.one<{ is_leader: number }>("SELECT is_leader FROM party_members WHERE user_id = ?", [userId]);
        if (leader?.is_leader !== 1) throw forbidden("Only the party leader can remove members.");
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
        const departure = await tx.one<{ removed: number }>(
          "SELECT removed FROM party_departures WHERE party_id = ? AND user_id = ?",
          [partyId, userId],
        );
        // A party one was removed from is as closed as a party one never belonged to.
        if (!departure || departure.removed === 1) throw cannotRejoin();
        if (current && (await partyMemberIds(tx, current)).length > 1) throw conflict("Leave your current party first.");
        // Someone there may have blocked the player, or been blocked by them, since they left.
        return joinParty(ctx, tx, userId, partyId, cannotRejoin);
      });
      if (leftBehind) notify([...(await partyMemberIds(ctx.db, partyId)), ...leftBehind]);
    }),
  );

  router.add(
    "GET",
    "/party/messages",
    signedIn(ctx, async (_request, { userId }): Promise<PartyMessage[]> => {
      const partyId = await currentPartyId(ctx.db, userId);
      if (!partyId) return [];
      // Members read what was said since they joined, not the conversation before them.
      const rows = await ctx.db.all<{ id: string; from_id: string; username: string; body: string; created_at: string }>(
        `SELECT * FROM (
           SELECT pm.seq, pm.id, pm.from_id, u.username, pm.body, pm.created_at
           FROM party_messages pm JOIN users u ON u.id = pm.from_id
           WHERE pm.party_id = ? AND pm.created_at >= (SELECT joined_at FROM party_members WHERE user_id = ?)
           ORDER BY pm.seq DESC LIMIT ?) AS recent
         ORDER BY seq`,
        [partyId, userId, MESSAGES_SHOWN],
      );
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
    signedIn(ctx, async (request, { userId }): Promise<PartyMessage> => {
      const body = new Fields(request.body).text("body", { max: 500 });
      const members = await ctx.db.all<{ party_id: string; user_id: string; sender: string }>(
        `SELECT mine.party_id, theirs.user_id, (SELECT username FROM users WHERE id = ?) AS sender
         FROM party_members mine JOIN party_members theirs ON theirs.party_id = mine.party_id
         WHERE mine.user_id = ? ORDER BY theirs.seq`,
        [userId, userId],
      );
      if (members.length < 2) throw conflict("You are not in a party with anyone.");
      const { party_id: partyId, sender: username } = members[0]!;
      const message = { id: newId("pmsg"), createdAt: ctx.iso() };
      await ctx.db.run("INSERT INTO party_messages (id, party_id, from_id, body, created_at) VALUES (?, ?, ?, ?, ?)", [
        message.id,
        partyId,
        userId,
        body,
        message.createdAt,
      ]);
      ctx.realtime.push(
        members.map((member) => member.user_id).filter((id) => id !== userId),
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
