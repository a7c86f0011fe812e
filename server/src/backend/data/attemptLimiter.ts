import { createHash } from "node:crypto";
import type { Db } from "../db.ts";

export interface Limit {
  attempts: number;
  windowMs: number;
}

const MINUTE = 60 * 1000;

/** Attempts allowed per key in each window, for the account operations that cost a password hash or send mail. */
export const DEFAULT_LIMITS = {
  signInPerEmail: { attempts: 5, windowMs: 15 * MINUTE },
  signInPerAddress: { attempts: 20, windowMs: 15 * MINUTE },
  registerPerEmail: { attempts: 5, windowMs: 15 * MINUTE },
  registerPerAddress: { attempts: 10, windowMs: 60 * MINUTE },
  resetMailPerEmail: { attempts: 3, windowMs: 15 * MINUTE },
  resetMailPerAddress: { attempts: 10, windowMs: 15 * MINUTE },
  resetPerAddress: { attempts: 10, windowMs: 15 * MINUTE },
  passwordChangePerUser: { attempts: 5, windowMs: 15 * MINUTE },
} satisfies Record<string, Limit>;

export type LimitName = keyof typeof DEFAULT_LIMITS;
export type Limits = Record<LimitName, Limit>;

/**
 * The most windows kept at once. Past it, those nearest their end are dropped first: a flood from many addresses
 * may then free a few keys early, which is better than letting it fill the database.
 */
const MAX_ATTEMPT_WINDOWS = 100_000;

/** How often expired windows are deleted and the table trimmed to its cap. */
const TRIM_INTERVAL_MS = MINUTE;

/** When each database's table of windows was last trimmed: the limiters sharing a table share its trim. */
const lastTrims = new WeakMap<Db, number>();

/**
 * Counts attempts per key in fixed windows kept in the database, so that every server instance shares them. An
 * attempt is counted when it starts, before the work it asks for: a burst sent at once cannot all slip in while
 * the first ones are still being checked.
 */
export class AttemptLimiter {
  constructor(
    private readonly db: Db,
    private readonly name: LimitName,
    private readonly limit: Limit,
    private readonly now: () => number,
    private readonly maxWindows = MAX_ATTEMPT_WINDOWS,
  ) {}

  /** Counts one attempt; answers 0 when it may go ahead, else the seconds until the key may try again. */
  async take(key: string): Promise<number> {
    const now = this.now();
    await this.trim(now);
    const row = (await this.db.one<{ count: number; expires_at: number }>(
      `INSERT INTO attempt_windows (key, expires_at, count) VALUES (?, ?, 1)
         ON CONFLICT (key) DO UPDATE SET
           count = CASE WHEN attempt_windows.expires_at <= ? THEN 1 ELSE attempt_windows.count + 1 END,
           expires_at = CASE WHEN attempt_windows.expires_at <= ? THEN excluded.expires_at ELSE attempt_windows.expires_at END
         RETURNING count, expires_at`,
      [this.key(key), now + this.limit.windowMs, now, now],
    ))!;
    return row.count <= this.limit.attempts ? 0 : Math.max(1, Math.ceil((row.expires_at - now) / 1000));
  }

  /** Gives back an attempt that turned out well, so that a shared address is not locked out by its own users. */
  async refund(key: string) {
    await this.db.run("UPDATE attempt_windows SET count = count - 1 WHERE key = ? AND count > 0", [this.key(key)]);
  }

  async clear(key: string) {
    await this.db.run("DELETE FROM attempt_windows WHERE key = ?", [this.key(key)]);
  }

  /** Keys are stored as digests, so that the table holds no e-mail or client address. */
  private key(key: string) {
    return `${this.name}:${createHash("sha256").update(key).digest("base64url")}`;
  }

  private async trim(now: number) {
    if (now - (lastTrims.get(this.db) ?? 0) < TRIM_INTERVAL_MS) return;
    lastTrims.set(this.db, now);
    await this.db.run("DELETE FROM attempt_windows WHERE expires_at <= ?", [now]);
    await this.db.run(
      `DELETE FROM attempt_windows WHERE expires_at <
         (SELECT expires_at FROM attempt_windows ORDER BY expires_at DESC LIMIT 1 OFFSET ?)`,
      [this.maxWindows - 1],
    );
  }
}
