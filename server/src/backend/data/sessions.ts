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

/** Deletes every session of a user except `keepHash`. */
export async function deleteSessions(db: Db, userId: string, keepHash: string | null) {
  await db.run("DELETE FROM sessions WHERE user_id = ? AND token_hash IS DISTINCT FROM ?", [userId, keepHash]);
}

/**
 * Deletes the sessions of a user older than their newest `keep`; answers how many it ended. Sessions begun in the
 * same millisecond as the last one kept are kept too, so that of a burst of sign-ins none ends another's session
 * as it begins.
 */
export function deleteOldestSessions(db: Db, userId: string, keep: number): Promise<number> {
  return db.run(
    `DELETE FROM sessions WHERE user_id = ? AND expires_at <
       (SELECT expires_at FROM sessions WHERE user_id = ? ORDER BY expires_at DESC LIMIT 1 OFFSET ?)`,
    [userId, userId, keep - 1],
  );
}

/** Token digests per statement, well inside either engine's limit on parameters. */
const DIGESTS_PER_QUERY = 500;

/** Which of these sessions exist and have not expired. */
export async function liveSessionsAmong(db: Db, tokenHashes: string[], now: number): Promise<Set<string>> {
  const live = new Set<string>();
  for (let start = 0; start < tokenHashes.length; start += DIGESTS_PER_QUERY) {
    const part = tokenHashes.slice(start, start + DIGESTS_PER_QUERY);
    const rows = await db.all<{ token_hash: string }>(
      `SELECT token_hash FROM sessions WHERE expires_at > ? AND token_hash IN (${part.map(() => "?").join(", ")})`,
      [now, ...part],
    );
    for (const row of rows) live.add(row.token_hash);
  }
  return live;
}
