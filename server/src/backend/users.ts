import type { PlayerSummary, Presence, RankTier, User } from "@quillmere/common/records";
import type { Context } from "./context.ts";
import { notFound } from "./http.ts";

export interface UserRow {
  id: string;
  email: string;
  username: string;
  password_hash: string;
  level: number;
  xp: number;
  soft: number;
  premium: number;
  rank_tier: RankTier;
  rank_division: number;
  rank_lp: number;
  icon_id: string;
  bio: string;
  region: string;
  language: string;
  client_version: string;
}

/** XP needed to go from `level` to the next one. */
export function xpToNext(level: number): number {
  return 1000 + 250 * (level - 1);
}

export function findUserRow(ctx: Context, id: string): UserRow | undefined {
  return ctx.db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
}

export function requireUserRow(ctx: Context, id: string): UserRow {
  const row = findUserRow(ctx, id);
  if (!row) throw notFound("No such player.");
  return row;
}

export function toUser(ctx: Context, row: UserRow): User {
  const owned = ctx.db
    .prepare("SELECT icon_id FROM owned_icons WHERE user_id = ? ORDER BY rowid")
    .pluck()
    .all(row.id) as string[];
  return {
    id: row.id,
    username: row.username,
    avatarUrl: "",
    level: row.level,
    xp: row.xp,
    xpToNext: xpToNext(row.level),
    currency: { soft: row.soft, premium: row.premium },
    rank: { tier: row.rank_tier, division: row.rank_division, lp: row.rank_lp },
    iconId: row.icon_id,
    ownedIconIds: owned,
    ...(row.bio ? { bio: row.bio } : {}),
    ...(row.region ? { region: row.region } : {}),
    ...(row.language ? { language: row.language } : {}),
  };
}

export function loadUser(ctx: Context, id: string): User {
  return toUser(ctx, requireUserRow(ctx, id));
}

export function toSummary(row: Pick<UserRow, "id" | "username" | "icon_id">): PlayerSummary {
  return { id: row.id, username: row.username, iconId: row.icon_id };
}

export function presenceOf(ctx: Context, userId: string): Presence {
  return ctx.realtime.isOnline(userId) ? "online" : "offline";
}

export function areFriends(ctx: Context, a: string, b: string): boolean {
  return ctx.db.prepare("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?").get(a, b) !== undefined;
}

/** Either player has blocked the other. */
export function blockedEitherWay(ctx: Context, a: string, b: string): boolean {
  return (
    ctx.db
      .prepare(
        "SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = ?) OR (blocker_id = ? AND blocked_id = ?)",
      )
      .get(a, b, b, a) !== undefined
  );
}

/** A player as another player may see them: missing and blocking players look the same. */
export function visiblePlayer(ctx: Context, viewerId: string, playerId: string): UserRow {
  const row = findUserRow(ctx, playerId);
  if (!row || (row.id !== viewerId && blockedEitherWay(ctx, viewerId, row.id))) throw notFound("No such player.");
  return row;
}

export function findByUsername(ctx: Context, username: string): UserRow | undefined {
  return ctx.db.prepare("SELECT * FROM users WHERE username = ?").get(username) as UserRow | undefined;
}
