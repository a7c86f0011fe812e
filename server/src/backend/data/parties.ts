import type { PartyMember } from "@quillmere/common/records";
import type { Db } from "../db.ts";
import { newId } from "../secrets.ts";
import { blockedEitherWay } from "./social.ts";

export const PARTY_MAX_SIZE = 3;

export async function currentPartyId(db: Db, userId: string): Promise<string | null> {
  return (
    (await db.one<{ party_id: string }>("SELECT party_id FROM party_members WHERE user_id = ?", [userId]))?.party_id ??
    null
  );
}

export async function partyMemberIds(db: Db, partyId: string): Promise<string[]> {
  const rows = await db.all<{ user_id: string }>("SELECT user_id FROM party_members WHERE party_id = ? ORDER BY seq", [
    partyId,
  ]);
  return rows.map((row) => row.user_id);
}

/** Everyone who should refresh when something changes for this user's party. */
export async function partyMatesOf(db: Db, userId: string): Promise<string[]> {
  const partyId = await currentPartyId(db, userId);
  return partyId ? (await partyMemberIds(db, partyId)).filter((id) => id !== userId) : [];
}

/** The party's members in the order they joined, each marked online or not by `online`. */
export async function partyMembers(
  db: Db,
  partyId: string,
  online: (userIds: string[]) => Promise<Set<string>>,
): Promise<PartyMember[]> {
  const rows = await db.all<{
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
  const onlineIds = await online(rows.map((row) => row.id));
  return rows.map((row) => ({
    userId: row.id,
    username: row.username,
    isLeader: row.is_leader === 1,
    iconId: row.icon_id,
    level: row.level,
    clientVersion: row.client_version,
    online: onlineIds.has(row.id),
  }));
}

export async function leads(db: Db, userId: string): Promise<boolean> {
  const member = await db.one<{ is_leader: number }>("SELECT is_leader FROM party_members WHERE user_id = ?", [userId]);
  return member?.is_leader === 1;
}

export async function leadsParty(db: Db, partyId: string, userId: string): Promise<boolean> {
  const found = await db.one(
    "SELECT 1 AS found FROM party_members WHERE party_id = ? AND user_id = ? AND is_leader = 1",
    [partyId, userId],
  );
  return found !== undefined;
}

/**
 * Holds a player's row and then their party's, so that membership checks and the changes they allow are not
 * split by another request. Answers the party, if any.
 */
export async function lockMembership(tx: Db, userId: string): Promise<string | null> {
  await tx.lock("users", [userId]);
  const partyId = await currentPartyId(tx, userId);
  if (partyId) await tx.lock("parties", [partyId]);
  return partyId;
}

/** Every player is in a party: alone, unless they joined someone. Needs the player's membership locked. */
export async function ensureParty(tx: Db, userId: string, now: string): Promise<string> {
  const existing = await lockMembership(tx, userId);
  if (existing) return existing;
  const partyId = newId("pty");
  await tx.run("INSERT INTO parties (id, created_at) VALUES (?, ?)", [partyId, now]);
  await addMember(tx, partyId, userId, true, now);
  return partyId;
}

export async function addMember(tx: Db, partyId: string, userId: string, isLeader: boolean, now: string) {
  const next = await tx.one<{ seq: number }>(
    "SELECT COALESCE(MAX(seq), 0) + 1 AS seq FROM party_members WHERE party_id = ?",
    [partyId],
  );
  await tx.run("INSERT INTO party_members (party_id, user_id, is_leader, seq, joined_at) VALUES (?, ?, ?, ?, ?)", [
    partyId,
    userId,
    isLeader ? 1 : 0,
    next!.seq,
    now,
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
  const hasLeader = await tx.one("SELECT 1 AS found FROM party_members WHERE party_id = ? AND is_leader = 1", [
    partyId,
  ]);
  if (!hasLeader) await tx.run("UPDATE party_members SET is_leader = 1 WHERE user_id = ?", [remaining[0]!]);
  return remaining;
}

/** How a player left a party: undefined if they never did, or came back since. */
export async function departure(tx: Db, partyId: string, userId: string): Promise<{ removed: boolean } | undefined> {
  const row = await tx.one<{ removed: number }>(
    "SELECT removed FROM party_departures WHERE party_id = ? AND user_id = ?",
    [partyId, userId],
  );
  return row && { removed: row.removed === 1 };
}

/** Whether a member of the party and the player have blocked one another. */
export async function blockedByAMember(tx: Db, partyId: string, userId: string): Promise<boolean> {
  for (const memberId of await partyMemberIds(tx, partyId)) {
    if (await blockedEitherWay(tx, memberId, userId)) return true;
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
