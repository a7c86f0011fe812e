import type { FriendRequest, PlayerSummary } from "@quillmere/common/records";
import type { Db } from "../db.ts";
import { type FromToRow, type PlayerRow, toSummary } from "./users.ts";

/** A player about to receive a friend request, with what the sender's request depends on. */
export interface RequestTarget extends PlayerRow {
  sender_username: string;
  sender_icon: string;
  blocked_by_sender: unknown;
  blocked_sender: unknown;
  friends: unknown;
}

const REQUEST_SELECT = `
  SELECT r.id, r.from_id, f.username AS from_username, f.icon_id AS from_icon,
         r.to_id, t.username AS to_username, t.icon_id AS to_icon
  FROM friend_requests r JOIN users f ON f.id = r.from_id JOIN users t ON t.id = r.to_id`;

function toFriendRequest(row: FromToRow): FriendRequest {
  return {
    id: row.id,
    fromUser: { id: row.from_id, username: row.from_username, iconId: row.from_icon },
    toUser: { id: row.to_id, username: row.to_username, iconId: row.to_icon },
  };
}

export async function areFriends(db: Db, a: string, b: string): Promise<boolean> {
  return (await db.one("SELECT 1 AS found FROM friendships WHERE user_id = ? AND friend_id = ?", [a, b])) !== undefined;
}

/** Either player has blocked the other. */
export async function blockedEitherWay(db: Db, a: string, b: string): Promise<boolean> {
  const found = await db.one(
    "SELECT 1 AS found FROM blocks WHERE (blocker_id = ? AND blocked_id = ?) OR (blocker_id = ? AND blocked_id = ?)",
    [a, b, b, a],
  );
  return found !== undefined;
}

export function friendsOf(db: Db, userId: string): Promise<PlayerRow[]> {
  return db.all<PlayerRow>(
    `SELECT u.id, u.username, u.icon_id FROM friendships f JOIN users u ON u.id = f.friend_id
     WHERE f.user_id = ? ORDER BY u.username`,
    [userId],
  );
}

export async function friendIdsOf(db: Db, userId: string): Promise<string[]> {
  const rows = await db.all<{ friend_id: string }>("SELECT friend_id FROM friendships WHERE user_id = ?", [userId]);
  return rows.map((row) => row.friend_id);
}

export async function befriend(tx: Db, a: string, b: string, createdAt: string) {
  const befriend = "INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING";
  await tx.run(befriend, [a, b, createdAt]);
  await tx.run(befriend, [b, a, createdAt]);
}

/** Ends a friendship and any pending request between two players; answers whether they were friends. */
export async function separate(db: Db, a: string, b: string): Promise<boolean> {
  const removed = await db.run(
    "DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)",
    [a, b, b, a],
  );
  await db.run("DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)", [
    a,
    b,
    b,
    a,
  ]);
  return removed > 0;
}

/** Column names cannot be bound as parameters, so they come from this fixed table only. */
const REQUEST_SIDES = { incoming: "r.to_id", outgoing: "r.from_id" } as const;

/** The pending requests made to the player (incoming) or by them (outgoing), the oldest first. */
export async function friendRequests(
  db: Db,
  userId: string,
  side: keyof typeof REQUEST_SIDES,
): Promise<FriendRequest[]> {
  const rows = await db.all<FromToRow>(`${REQUEST_SELECT} WHERE ${REQUEST_SIDES[side]} = ? ORDER BY r.created_at`, [
    userId,
  ]);
  return rows.map(toFriendRequest);
}

/** A player as the sender of a friend request sees them. */
export function requestTarget(db: Db, senderId: string, targetId: string): Promise<RequestTarget | undefined> {
  return db.one<RequestTarget>(
    `SELECT u.id, u.username, u.icon_id, me.username AS sender_username, me.icon_id AS sender_icon,
       EXISTS (SELECT 1 FROM blocks WHERE blocker_id = me.id AND blocked_id = u.id) AS blocked_by_sender,
       EXISTS (SELECT 1 FROM blocks WHERE blocker_id = u.id AND blocked_id = me.id) AS blocked_sender,
       EXISTS (SELECT 1 FROM friendships WHERE user_id = me.id AND friend_id = u.id) AS friends
     FROM users u JOIN users me ON me.id = ? WHERE u.id = ?`,
    [senderId, targetId],
  );
}

/** Who sent the pending request between two players, either way, if there is one. */
export async function pendingRequestSender(tx: Db, a: string, b: string): Promise<string | undefined> {
  const existing = await tx.one<{ from_id: string }>(
    "SELECT from_id FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)",
    [a, b, b, a],
  );
  return existing?.from_id;
}

export async function insertFriendRequest(
  tx: Db,
  request: { id: string; fromId: string; toId: string; createdAt: string },
) {
  await tx.run("INSERT INTO friend_requests (id, from_id, to_id, created_at) VALUES (?, ?, ?, ?)", [
    request.id,
    request.fromId,
    request.toId,
    request.createdAt,
  ]);
}

/** A request just made, as its sender sees it. */
export function sentFriendRequest(id: string, senderId: string, target: RequestTarget): FriendRequest {
  return toFriendRequest({
    id,
    from_id: senderId,
    from_username: target.sender_username,
    from_icon: target.sender_icon,
    to_id: target.id,
    to_username: target.username,
    to_icon: target.icon_id,
  });
}

/** A request made to this player, with who made it. */
export function incomingRequest(db: Db, requestId: string, userId: string) {
  return db.one<Pick<FromToRow, "id" | "from_id" | "to_id">>(`${REQUEST_SELECT} WHERE r.id = ? AND r.to_id = ?`, [
    requestId,
    userId,
  ]);
}

export function deleteFriendRequest(db: Db, requestId: string): Promise<number> {
  return db.run("DELETE FROM friend_requests WHERE id = ?", [requestId]);
}

export function deleteSentFriendRequest(db: Db, requestId: string, senderId: string): Promise<number> {
  return db.run("DELETE FROM friend_requests WHERE id = ? AND from_id = ?", [requestId, senderId]);
}

export async function blockedBy(db: Db, userId: string): Promise<PlayerSummary[]> {
  const rows = await db.all<PlayerRow>(
    `SELECT u.id, u.username, u.icon_id FROM blocks b JOIN users u ON u.id = b.blocked_id
     WHERE b.blocker_id = ? ORDER BY b.created_at`,
    [userId],
  );
  return rows.map(toSummary);
}

export async function block(tx: Db, blockerId: string, blockedId: string, createdAt: string) {
  await tx.run("INSERT INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING", [
    blockerId,
    blockedId,
    createdAt,
  ]);
}

export function unblock(db: Db, blockerId: string, blockedId: string): Promise<number> {
  return db.run("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?", [blockerId, blockedId]);
}

/**
 * Players whose names hold `text`, those starting with it first, leaving out the searcher and anyone blocked
 * either way.
 */
export async function searchPlayers(db: Db, userId: string, text: string, limit: number): Promise<PlayerSummary[]> {
  const pattern = `%${text.replace(/[\\%_]/g, (character) => `\\${character}`)}%`;
  const rows = await db.all<PlayerRow>(
    `SELECT id, username, icon_id FROM users
     WHERE username LIKE ? ESCAPE '\\' AND id != ?
       AND NOT EXISTS (SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = users.id)
                                               OR (blocker_id = users.id AND blocked_id = ?))
     ORDER BY (username LIKE ? ESCAPE '\\') DESC, username LIMIT ?`,
    [pattern, userId, userId, userId, pattern.slice(1), limit],
  );
  return rows.map(toSummary);
}

export async function insertReport(
  db: Db,
  report: { reporterId: string; reportedId: string; reason: string; details: string | null; createdAt: string },
) {
  await db.run("INSERT INTO reports (reporter_id, reported_id, reason, details, created_at) VALUES (?, ?, ?, ?, ?)", [
    report.reporterId,
    report.reportedId,
    report.reason,
    report.details,
    report.createdAt,
  ]);
}
