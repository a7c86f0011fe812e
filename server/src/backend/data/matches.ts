import type { Match, MatchHistoryPage, MatchMode, Rank } from "@quillmere/common/records";
import type { Db } from "../db.ts";

/** Quest progress from the player's matches of one day. */
export async function questProgress(db: Db, userId: string, day: string): Promise<Map<string, number>> {
  const rows = await db.all<{ record: string }>("SELECT record FROM matches WHERE user_id = ? AND day = ?", [
    userId,
    day,
  ]);
  const records = rows.map((row) => JSON.parse(row.record) as Match);
  const mine = (match: Match) => match.blueTeam.find((player) => player.isMe)!;
  const ranked = records.filter((match) => match.mode === "ranked");
  return new Map([
    ["dq_win3", ranked.filter((match) => match.outcome === "win").length],
    ["dq_walls25", ranked.reduce((sum, match) => sum + mine(match).stats.wallsBuilt, 0)],
    ["dq_kda", records.filter((match) => match.kda.deaths === 0).length],
  ]);
}

export async function insertMatch(tx: Db, entry: { userId: string; mode: MatchMode; day: string; match: Match }) {
  await tx.run("INSERT INTO matches (user_id, outcome, mode, champion_id, day, record) VALUES (?, ?, ?, ?, ?, ?)", [
    entry.userId,
    entry.match.outcome,
    entry.mode,
    entry.match.championId,
    entry.day,
    JSON.stringify(entry.match),
  ]);
}

/** Writes back what a match left the player with: level, XP, rank, and the gold earned on top of their balance. */
export async function saveMatchResult(
  tx: Db,
  userId: string,
  result: { level: number; xp: number; goldEarned: number; rank: Rank },
) {
  await tx.run(
    `UPDATE users SET level = ?, xp = ?, soft = soft + ?, rank_tier = ?, rank_division = ?, rank_lp = ?
     WHERE id = ?`,
    [result.level, result.xp, result.goldEarned, result.rank.tier, result.rank.division, result.rank.lp, userId],
  );
}

/** Takes LP for a dodge, never more than the current division holds. */
export async function takeLp(db: Db, userId: string, penalty: number) {
  await db.run("UPDATE users SET rank_lp = CASE WHEN rank_lp > ? THEN rank_lp - ? ELSE 0 END WHERE id = ?", [
    penalty,
    penalty,
    userId,
  ]);
}

/**
 * One page of the player's matches, the latest first: `limit` matches older than the cursor `before`, with the
 * cursor of the next page if there is one.
 */
export async function matchHistory(
  db: Db,
  userId: string,
  page: { before: number; limit: number; outcome: string | null; championId: string | null },
): Promise<MatchHistoryPage> {
  const rows = await db.all<{ seq: number; record: string }>(
    `SELECT seq, record FROM matches
     WHERE user_id = ? AND seq < ? AND (CAST(? AS TEXT) IS NULL OR outcome = ?)
       AND (CAST(? AS TEXT) IS NULL OR champion_id = ?)
     ORDER BY seq DESC LIMIT ?`,
    [userId, page.before, page.outcome, page.outcome, page.championId, page.championId, page.limit + 1],
  );
  const items = rows.slice(0, page.limit);
  return {
    items: items.map((row) => JSON.parse(row.record) as Match),
    ...(rows.length > page.limit ? { nextBefore: String(items[items.length - 1]!.seq) } : {}),
  };
}
