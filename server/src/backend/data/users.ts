import type { PlayerSummary, RankTier, User } from "@quillmere/common/records";
import type { Db } from "../db.ts";
import { xpToNext } from "../progression.ts";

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

/** The columns a player shows to others in lists. */
export type PlayerRow = Pick<UserRow, "id" | "username" | "icon_id">;

/** A request or invitation from one player to another, with both players' names and icons joined in. */
export interface FromToRow {
  id: string;
  from_id: string;
  from_username: string;
  from_icon: string;
  to_id: string;
  to_username: string;
  to_icon: string;
}

export function findUserRow(db: Db, id: string): Promise<UserRow | undefined> {
  return db.one<UserRow>("SELECT * FROM users WHERE id = ?", [id]);
}

/**
 * The player with this name: spelled as given (whatever its case), else the one whose name has the same key. Names
 * that looked alike before keys were kept have no key but their oldest, and are found by their own spelling.
 */
export function findUserByUsername(db: Db, username: string, key: string): Promise<UserRow | undefined> {
  return db.one<UserRow>(
    "SELECT * FROM users WHERE username = ? OR username_key = ? ORDER BY CASE WHEN username = ? THEN 0 ELSE 1 END LIMIT 1",
    [username, key, username],
  );
}

/** The accounts without a name key, oldest first. */
export function usersWithoutUsernameKey(db: Db) {
  return db.all<Pick<UserRow, "id" | "username">>(
    "SELECT id, username FROM users WHERE username_key IS NULL ORDER BY created_at, id",
  );
}

export async function setUsernameKeyIfFree(db: Db, id: string, key: string) {
  await db.run(
    `UPDATE users SET username_key = ? WHERE id = ? AND username_key IS NULL
       AND NOT EXISTS (SELECT 1 FROM users WHERE username_key = ?)`,
    [key, id, key],
  );
}

/** The name of a player known to exist. */
export async function usernameOf(db: Db, id: string): Promise<string> {
  return (await db.one<{ username: string }>("SELECT username FROM users WHERE id = ?", [id]))!.username;
}

export async function playerExists(db: Db, id: string): Promise<boolean> {
  return (await db.one<{ id: string }>("SELECT id FROM users WHERE id = ?", [id])) !== undefined;
}

/** The player as they see themselves, with the icons they own in the order they got them. */
export async function toUser(db: Db, row: UserRow): Promise<User> {
  const owned = await db.all<{ icon_id: string }>("SELECT icon_id FROM owned_icons WHERE user_id = ? ORDER BY rowid", [
    row.id,
  ]);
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

export function toSummary(row: PlayerRow): PlayerSummary {
  return { id: row.id, username: row.username, iconId: row.icon_id };
}
