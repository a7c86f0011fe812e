import type { Limits } from "./data/attemptLimiter.ts";
import type { Db } from "./db.ts";
import type { Realtime } from "./realtime.ts";

export interface BackendOptions {
  /** Holds the database and the outbox. */
  dataDir: string;
  /** Credit purchases are credited at once instead of going through a payment provider. */
  devPayments: boolean;
  /** The page's password-reset address; the token is appended as the `token` query parameter. */
  resetLinkBase: string;
  /** Origins whose pages may call the backend from a browser. */
  allowedOrigins: string[];
  /** Milliseconds since the epoch; replaceable so that expiry can be checked without waiting. */
  now?: () => number;
  /** A number in [0, 1) for simulated match results. */
  random?: () => number;
  /** Replaces some of the default attempt limits. */
  limits?: Partial<Limits>;
}

export interface Context {
  db: Db;
  realtime: Realtime;
  options: BackendOptions;
  now(): number;
  iso(): string;
  random(): number;
  /** Runs work after the answer was sent; the server waits for it before it closes. */
  background(work: () => Promise<void> | void): void;
}
