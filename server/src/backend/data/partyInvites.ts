import type { PartyInvite } from "@quillmere/common/records";
import type { Db } from "../db.ts";
import type { FromToRow } from "./users.ts";

interface InviteRow extends FromToRow {
  party_id: string;
}

/** An invitation with the ids the operations on it check. */
export interface StoredInvite {
  id: string;
  partyId: string;
  fromId: string;
  toId: string;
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

export async function findInvite(db: Db, inviteId: string): Promise<StoredInvite | undefined> {
  const row = await db.one<InviteRow>(`${INVITE_SELECT} WHERE i.id = ?`, [inviteId]);
  return row && { id: row.id, partyId: row.party_id, fromId: row.from_id, toId: row.to_id };
}

/** Column names cannot be bound as parameters, so they come from this fixed table only. */
const INVITE_OWNERS = { player: "i.to_id", party: "i.party_id" } as const;

/** The invitations made to a player, or sent out by a party, the oldest first. */
export async function invitesOf(db: Db, owner: keyof typeof INVITE_OWNERS, id: string): Promise<PartyInvite[]> {
  const rows = await db.all<InviteRow>(`${INVITE_SELECT} WHERE ${INVITE_OWNERS[owner]} = ? ORDER BY i.created_at`, [
    id,
  ]);
  return rows.map(toInvite);
}

export async function invitedIds(tx: Db, partyId: string): Promise<string[]> {
  const rows = await tx.all<{ to_id: string }>("SELECT to_id FROM party_invites WHERE party_id = ?", [partyId]);
  return rows.map((row) => row.to_id);
}

export async function insertInvite(
  tx: Db,
  invite: { id: string; partyId: string; fromId: string; toId: string; createdAt: string },
) {
  await tx.run("INSERT INTO party_invites (id, party_id, from_id, to_id, created_at) VALUES (?, ?, ?, ?, ?)", [
    invite.id,
    invite.partyId,
    invite.fromId,
    invite.toId,
    invite.createdAt,
  ]);
}

/** Answers whether the invitation was still there. */
export async function deleteInvite(db: Db, inviteId: string): Promise<boolean> {
  return (await db.run("DELETE FROM party_invites WHERE id = ?", [inviteId])) > 0;
}

export async function deleteInvitesBetween(tx: Db, a: string, b: string) {
  await tx.run("DELETE FROM party_invites WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)", [
    a,
    b,
    b,
    a,
  ]);
}
