import type { Db } from "../db.ts";

export interface SessionRow {
  user_id: string;
  expires_at: number;
}

export async function insertSession(
  db: Db,
  session: { tokenHash: string; userId: string; createdAt: string; expiresAt: number },
) {
  await db.run("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)", [
    session.tokenHash,
    session.userId,
    session.createdAt,
    session.expiresAt,
  ]);
}

export function findSession(db: Db, tokenHash: string): Promise<SessionRow | undefined> {
  return db.one<SessionRow>("SELECT user_id, expires_at FROM sessions WHERE token_hash = ?", [tokenHash]);
}

/** Deletes every session of a user except `keepHash`; answers the digests of the tokens it ended. */
export async function deleteSessions(db: Db, userId: string, keepHash: string | null): Promise<string[]> {
  const deleted = await db.all<{ token_hash: string }>(
    "DELETE FROM sessions WHERE user_id = ? AND token_hash IS DISTINCT FROM ? RETURNING token_hash",
    [userId, keepHash],
  );
  return deleted.map((row) => row.token_hash);
}
