import type { Db } from "../db.ts";
import type { UserRow } from "./users.ts";

export interface NewAccount {
  id: string;
  email: string;
  username: string;
  usernameKey: string;
  passwordHash: string;
  soft: number;
  iconId: string;
  ownedIconIds: readonly string[];
  ownedChampionIds: readonly string[];
  createdAt: string;
}

/** The columns a player edits on their own profile. */
export type ProfileColumn = "bio" | "region" | "language";

export async function emailTaken(db: Db, email: string): Promise<boolean> {
  return (await db.one("SELECT 1 AS found FROM users WHERE email = ?", [email])) !== undefined;
}

export async function insertAccount(tx: Db, account: NewAccount) {
  await tx.run(
    `INSERT INTO users (id, email, username, username_key, password_hash, soft, icon_id, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    [
      account.id,
      account.email,
      account.username,
      account.usernameKey,
      account.passwordHash,
      account.soft,
      account.iconId,
      account.createdAt,
    ],
  );
  for (const iconId of account.ownedIconIds) {
    await tx.run("INSERT INTO owned_icons (user_id, icon_id) VALUES (?, ?)", [account.id, iconId]);
  }
  for (const championId of account.ownedChampionIds) {
    await tx.run("INSERT INTO owned_champions (user_id, champion_id) VALUES (?, ?)", [account.id, championId]);
  }
}

export function credentialsByEmail(db: Db, email: string) {
  return db.one<Pick<UserRow, "id" | "password_hash">>("SELECT id, password_hash FROM users WHERE email = ?", [email]);
}

export function accountByEmail(db: Db, email: string) {
  return db.one<Pick<UserRow, "id" | "email">>("SELECT id, email FROM users WHERE email = ?", [email]);
}

export async function passwordHashOf(db: Db, userId: string): Promise<string | undefined> {
  return (await db.one<{ password_hash: string }>("SELECT password_hash FROM users WHERE id = ?", [userId]))
    ?.password_hash;
}

export async function setPasswordHash(db: Db, userId: string, passwordHash: string) {
  await db.run("UPDATE users SET password_hash = ? WHERE id = ?", [passwordHash, userId]);
}

export async function updateProfile(db: Db, userId: string, changes: [ProfileColumn, string][]) {
  if (changes.length === 0) return;
  // Column names come from the fixed list of ProfileColumn, never from the request.
  await db.run(`UPDATE users SET ${changes.map(([column]) => `${column} = ?`).join(", ")} WHERE id = ?`, [
    ...changes.map(([, value]) => value),
    userId,
  ]);
}

export async function setClientVersion(db: Db, userId: string, version: string) {
  await db.run("UPDATE users SET client_version = ? WHERE id = ?", [version, userId]);
}

export async function deleteAccount(tx: Db, userId: string) {
  await tx.run("DELETE FROM users WHERE id = ?", [userId]);
}

export async function insertResetToken(db: Db, tokenHash: string, userId: string, expiresAt: number) {
  await db.run("INSERT INTO reset_tokens (token_hash, user_id, expires_at) VALUES (?, ?, ?)", [
    tokenHash,
    userId,
    expiresAt,
  ]);
}

export async function resetTokenLive(db: Db, tokenHash: string, now: number): Promise<boolean> {
  const live = "SELECT user_id FROM reset_tokens WHERE token_hash = ? AND used = 0 AND expires_at > ?";
  return (await db.one(live, [tokenHash, now])) !== undefined;
}

/**
 * Uses up a live reset token in one statement, so that of parallel requests with the same link one wins; answers
 * the account it was for.
 */
export async function claimResetToken(tx: Db, tokenHash: string, now: number): Promise<string | undefined> {
  const claimed = await tx.one<{ user_id: string }>(
    "UPDATE reset_tokens SET used = 1 WHERE token_hash = ? AND used = 0 AND expires_at > ? RETURNING user_id",
    [tokenHash, now],
  );
  return claimed?.user_id;
}

export async function useUpResetTokens(tx: Db, userId: string) {
  await tx.run("UPDATE reset_tokens SET used = 1 WHERE user_id = ?", [userId]);
}
