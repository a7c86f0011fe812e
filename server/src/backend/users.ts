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

export function findUserRow(ctx: Context, id: string, db = ctx.db): Promise<UserRow | undefined> {
  return db.one<UserRow>("SELECT * FROM users WHERE id = ?", [id]);
}

export async function requireUserRow(ctx: Context, id: string, db = ctx.db): Promise<UserRow> {
  const row = await findUserRow(ctx, id, db);
  if (!row) throw notFound("No such player.");
  return row;
}

export async function toUser(ctx: Context, row: UserRow, db = ctx.db): Promise<User> {
  const owned = await db.all<{ icon_id: string }>("SELECT icon_id FROM owned_icons WHERE user_id = ? ORDER BY rowid", [row.id]);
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
    ownedIconIds: owned.map((icon) => icon.icon_id),
    ...(row.bio ? { bio: row.bio } : {}),
    ...(row.region ? { region: row.region } : {}),
    ...(row.language ? { language: row.language } : {}),
  };
}

export async function loadUser(ctx: Context, id: string, db = ctx.db): Promise<User> {
  return toUser(ctx, await requireUserRow(ctx, id, db), db);
}

export function toSummary(row: Pick<UserRow, "id" | "username" | "icon_id">): PlayerSummary {
  return { id: row.id, username: row.username, iconId: row.icon_id };
}

export async function presenceOf(ctx: Context, userId: string): Promise<Presence> {
  return (await ctx.realtime.isOnline(userId)) ? "online" : "offline";
}

export async function areFriends(ctx: Context, a: string, b: string, db = ctx.db): Promise<boolean> {
  return (await db.one("SELECT 1 AS found FROM friendships WHERE user_id = ? AND friend_id = ?", [a, b])) !== undefined;
}

/** Either player has blocked the other. */
export async function blockedEitherWay(ctx: Context, a: string, b: string, db = ctx.db): Promise<boolean> {
  const found = await db.one(
    "SELECT 1 AS found FROM blocks WHERE (blocker_id = ? AND blocked_id = ?) OR (blocker_id = ? AND blocked_id = ?)",
    [a, b, b, a],
  );
  return found !== undefined;
}

/** A player as another player may see them: missing and blocking players look the same. */
export async function visiblePlayer(ctx: Context, viewerId: string, playerId: string): Promise<UserRow> {
  const row = await findUserRow(ctx, playerId);
  if (!row || (row.id !== viewerId && (await blockedEitherWay(ctx, viewerId, row.id)))) throw notFound("No such player.");
  return row;
}

export function findByUsername(ctx: Context, username: string): Promise<UserRow | undefined> {
  return ctx.db.one<UserRow>("SELECT * FROM users WHERE username = ?", [username]);
}
