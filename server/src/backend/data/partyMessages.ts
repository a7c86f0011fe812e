import type { PartyMessage } from "@quillmere/common/records";
import type { Db } from "../db.ts";

/** Where a player's party message goes: their party, everyone in it (the sender too), and the sender's name. */
export interface PartyAudience {
  partyId: string;
  memberIds: string[];
  senderName: string;
}

/** What was said in the party since the player joined it, the latest `limit` messages, oldest first. */
export async function recentPartyMessages(
  db: Db,
  partyId: string,
  userId: string,
  limit: number,
): Promise<PartyMessage[]> {
  const rows = await db.all<{ id: string; from_id: string; username: string; body: string; created_at: string }>(
    `SELECT * FROM (
       SELECT pm.seq, pm.id, pm.from_id, u.username, pm.body, pm.created_at
       FROM party_messages pm JOIN users u ON u.id = pm.from_id
       WHERE pm.party_id = ? AND pm.created_at >= (SELECT joined_at FROM party_members WHERE user_id = ?)
       ORDER BY pm.seq DESC LIMIT ?) AS recent
     ORDER BY seq`,
    [partyId, userId, limit],
  );
  return rows.map((row) => ({
    id: row.id,
    fromUser: { id: row.from_id, username: row.username },
    body: row.body,
    createdAt: row.created_at,
  }));
}

/** Asked in one statement; undefined when the sender is in no party. */
export async function partyAudience(db: Db, senderId: string): Promise<PartyAudience | undefined> {
  const members = await db.all<{ party_id: string; user_id: string; sender: string }>(
    `SELECT mine.party_id, theirs.user_id, (SELECT username FROM users WHERE id = ?) AS sender
     FROM party_members mine JOIN party_members theirs ON theirs.party_id = mine.party_id
     WHERE mine.user_id = ? ORDER BY theirs.seq`,
    [senderId, senderId],
  );
  const first = members[0];
  return (
    first && {
      partyId: first.party_id,
      memberIds: members.map((member) => member.user_id),
      senderName: first.sender,
    }
  );
}

export async function insertPartyMessage(
  db: Db,
  message: { id: string; partyId: string; fromId: string; body: string; createdAt: string },
) {
  await db.run("INSERT INTO party_messages (id, party_id, from_id, body, created_at) VALUES (?, ?, ?, ?, ?)", [
    message.id,
    message.partyId,
    message.fromId,
    message.body,
    message.createdAt,
  ]);
}
