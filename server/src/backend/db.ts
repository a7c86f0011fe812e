import { AsyncLocalStorage } from "node:async_hooks";
import Database from "better-sqlite3";
import pg from "pg";

export type SqlValue = string | number | null;

/**
 * The database as the backend uses it, the same over SQLite and PostgreSQL. Statements take `?` placeholders and
 * are written in the SQL both engines understand.
 */
export interface Db {
  /** Runs a statement and answers how many rows it changed. */
  run(sql: string, params?: SqlValue[]): Promise<number>;
  one<T>(sql: string, params?: SqlValue[]): Promise<T | undefined>;
  all<T>(sql: string, params?: SqlValue[]): Promise<T[]>;
  /**
   * Runs `work` atomically: everything it does through `tx` is committed together or not at all. Inside a
   * transaction, `transaction` runs its work as part of the outer one.
   */
  transaction<T>(work: (tx: Db) => Promise<T>): Promise<T>;
  /**
   * Inside a transaction, holds the rows with these ids until it ends, so that a check and the change it allows
   * cannot be split by another request.
   */
  lock(table: LockedTable, ids: string[]): Promise<void>;
  close(): Promise<void>;
}

export type LockedTable = "users" | "parties";

/** A write refused by a unique key: another request made the same row first. */
export class UniqueViolation extends Error {}

/**
 * Set while a transaction's work runs. A statement sent through the database itself from there, instead of
 * through the transaction, would wait for the transaction to end (for its turn on SQLite, for its row locks on
 * PostgreSQL) while the transaction waits for it: it is refused at once instead of hanging both forever.
 */
const transactionWork = new AsyncLocalStorage<true>();

function outsideTransactions() {
  if (transactionWork.getStore()) throw new Error("inside a transaction, statements go through its own handle");
}

const SQLITE_SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  level INTEGER NOT NULL DEFAULT 1,
  xp INTEGER NOT NULL DEFAULT 0,
  soft INTEGER NOT NULL DEFAULT 0,
  premium INTEGER NOT NULL DEFAULT 0,
  rank_tier TEXT NOT NULL DEFAULT 'unranked',
  rank_division INTEGER NOT NULL DEFAULT 4,
  rank_lp INTEGER NOT NULL DEFAULT 0,
  icon_id TEXT NOT NULL,
  bio TEXT NOT NULL DEFAULT '',
  region TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT '',
  client_version TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS owned_icons (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  icon_id TEXT NOT NULL,
  PRIMARY KEY (user_id, icon_id)
);
CREATE TABLE IF NOT EXISTS owned_champions (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  champion_id TEXT NOT NULL,
  mastery_xp INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, champion_id)
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS reset_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS attempt_windows (
  key TEXT PRIMARY KEY,
  expires_at INTEGER NOT NULL,
  count INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS friendships (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  friend_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (user_id, friend_id)
);
CREATE TABLE IF NOT EXISTS friend_requests (
  id TEXT PRIMARY KEY,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  UNIQUE (from_id, to_id)
);
CREATE TABLE IF NOT EXISTS blocks (
  blocker_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  blocked_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (blocker_id, blocked_id)
);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY,
  reporter_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  reported_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  reason TEXT NOT NULL,
  details TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS parties (
  id TEXT PRIMARY KEY,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS party_members (
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  is_leader INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL,
  joined_at TEXT NOT NULL,
  PRIMARY KEY (party_id, user_id)
);
CREATE TABLE IF NOT EXISTS party_departures (
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  removed INTEGER NOT NULL,
  PRIMARY KEY (party_id, user_id)
);
CREATE TABLE IF NOT EXISTS party_invites (
  id TEXT PRIMARY KEY,
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  UNIQUE (party_id, to_id)
);
CREATE TABLE IF NOT EXISTS party_messages (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chat_messages (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  read_at TEXT
);
CREATE INDEX IF NOT EXISTS chat_by_pair ON chat_messages(from_id, to_id);
CREATE INDEX IF NOT EXISTS chat_by_recipient ON chat_messages(to_id, read_at);
CREATE TABLE IF NOT EXISTS matches (
  seq INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  outcome TEXT NOT NULL,
  mode TEXT NOT NULL,
  champion_id TEXT NOT NULL,
  day TEXT NOT NULL,
  record TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS matches_by_user ON matches(user_id, seq);
CREATE TABLE IF NOT EXISTS server_instances (
  id TEXT PRIMARY KEY,
  alive_until INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS online_users (
  instance_id TEXT NOT NULL REFERENCES server_instances(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  PRIMARY KEY (user_id, instance_id)
);
CREATE TABLE IF NOT EXISTS credit_purchases (
  id INTEGER PRIMARY KEY,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  pack_id TEXT NOT NULL,
  premium INTEGER NOT NULL,
  price_cents INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
`;


export function openSqlite(file: string): Db {
  const db = new Database(file);
  db.pragma("journal_mode = WAL");
  db.pragma("foreign_keys = ON");
  db.pragma("busy_timeout = 5000");
  db.exec(SQLITE_SCHEMA);
  return new SqliteDb(db);
}

function uniqueViolation(error: unknown): unknown {
  const code = (error as { code?: unknown }).code;
  const unique = code === "SQLITE_CONSTRAINT_UNIQUE" || code === "SQLITE_CONSTRAINT_PRIMARYKEY" || code === "23505";
  return unique ? new UniqueViolation((error as Error).message) : error;
}

/**
 * better-sqlite3 answers at once, but a transaction's work awaits between its statements, and other requests
 * would run theirs inside it on the one connection. So statements and transactions take turns in one queue.
 */
class SqliteDb implements Db {
  private readonly statements = new Map<string, Database.Statement>();
  private queue: Promise<unknown> = Promise.resolve();
  /** Runs statements directly, for the work of the transaction that holds the queue. */
  private readonly inside: Db;

  constructor(private readonly db: Database.Database) {
    this.inside = {
      run: async (sql, params = []) => this.statement(sql).run(...params).changes,
      one: async <T>(sql: string, params: SqlValue[] = []) => this.statement(sql).get(...params) as T | undefined,
      all: async <T>(sql: string, params: SqlValue[] = []) => this.statement(sql).all(...params) as T[],
      transaction: (work) => work(this.inside),
      // Only one transaction runs at a time, and BEGIN IMMEDIATE keeps other processes out: rows need no lock.
      lock: async () => {},
      close: () => Promise.reject(new Error("the database cannot be closed inside a transaction")),
    };
  }

  run(sql: string, params?: SqlValue[]) {
    return this.inTurn(() => this.inside.run(sql, params));
  }

  one<T>(sql: string, params?: SqlValue[]) {
    return this.inTurn(() => this.inside.one<T>(sql, params));
  }

  all<T>(sql: string, params?: SqlValue[]) {
    return this.inTurn(() => this.inside.all<T>(sql, params));
  }

  transaction<T>(work: (tx: Db) => Promise<T>): Promise<T> {
    return this.inTurn(async () => {
      this.db.exec("BEGIN IMMEDIATE");
      try {
        const result = await transactionWork.run(true, () => work(this.inside));
        this.db.exec("COMMIT");
        return result;
      } catch (error) {
        this.db.exec("ROLLBACK");
        throw error;
      }
    });
  }

  async lock() {}

  async close() {
    await this.queue;
    this.db.close();
  }

  private inTurn<T>(work: () => Promise<T>): Promise<T> {
    outsideTransactions();
    const result = this.queue.then(work).catch((error: unknown) => {
      throw uniqueViolation(error);
    });
    this.queue = result.catch(() => undefined);
    return result;
  }

  private statement(sql: string): Database.Statement {
    let statement = this.statements.get(sql);
    if (!statement) {
      statement = this.db.prepare(sql);
      this.statements.set(sql, statement);
    }
    return statement;
  }
}

/**
 * The same tables on PostgreSQL: case-insensitive names become citext, whole numbers 64-bit (times are kept in
 * milliseconds), and row ids identity columns. owned_icons keeps the order of acquisition in a column named as
 * SQLite's implicit row id, so that queries read the same on both.
 */
const POSTGRES_SCHEMA = `CREATE EXTENSION IF NOT EXISTS citext;
${SQLITE_SCHEMA.replace(/TEXT NOT NULL UNIQUE COLLATE NOCASE/g, "CITEXT NOT NULL UNIQUE")
  .replace(/INTEGER PRIMARY KEY/g, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
  .replace(/\bINTEGER\b/g, "BIGINT")
  .replace(
    /(CREATE TABLE IF NOT EXISTS owned_icons \()/,
    "$1\n  rowid BIGINT GENERATED ALWAYS AS IDENTITY,",
  )}`;

// 64-bit integers (counts, ids, millisecond times) arrive as numbers: every value this backend keeps fits in 2^53.
const INT8_OID = 20;
const pgTypes = {
  getTypeParser: ((oid: number, format?: "text" | "binary") =>
    oid === INT8_OID ? Number : pg.types.getTypeParser(oid, format)) as typeof pg.types.getTypeParser,
};

/** Numbers the `?` placeholders as PostgreSQL wants them. */
function numbered(sql: string): string {
  let index = 0;
  return sql.replace(/\?/g, () => `$${++index}`);
}

const SERIALIZATION_FAILURE = "40001";
const DEADLOCK_DETECTED = "40P01";
const TRANSACTION_ATTEMPTS = 5;

export async function openPostgres(url: string): Promise<Db> {
  const pool = new pg.Pool({ connectionString: url, types: pgTypes, max: 10 });
  // An idle connection that the server drops must not bring the process down.
  pool.on("error", (error) => console.error("quillmere-server: idle database connection failed:", error.message));
  const client = await pool.connect();
  try {
    // Two instances starting together would otherwise race to create the same tables.
    await client.query("BEGIN");
    await client.query("SELECT pg_advisory_xact_lock(727274)");
    await client.query(POSTGRES_SCHEMA);
    await client.query("COMMIT");
  } catch (error) {
    await client.query("ROLLBACK").catch(() => undefined);
    throw error;
  } finally {
    client.release();
  }
  return postgresDb(pool);
}

function postgresDb(pool: pg.Pool): Db {
  const over = (runner: pg.Pool | pg.PoolClient) => {
    const query = async (sql: string, params: unknown[] = []) => {
      try {
        return await runner.query(numbered(sql), params);
      } catch (error) {
        throw uniqueViolation(error);
      }
    };
    return {
      run: async (sql: string, params?: SqlValue[]) => (await query(sql, params)).rowCount ?? 0,
      one: async <T>(sql: string, params?: SqlValue[]) => (await query(sql, params)).rows[0] as T | undefined,
      all: async <T>(sql: string, params?: SqlValue[]) => (await query(sql, params)).rows as T[],
      lock: async (table: LockedTable, ids: string[]) => {
        // Ordered, so that two transactions locking the same rows cannot each wait for the other.
        await query(`SELECT id FROM ${table} WHERE id = ANY(?) ORDER BY id FOR UPDATE`, [ids]);
      },
    };
  };

  const transaction = async <T>(work: (tx: Db) => Promise<T>): Promise<T> => {
    outsideTransactions();
    const client = await pool.connect();
    try {
      for (let attempt = 1; ; attempt += 1) {
        const tx: Db = {
          ...over(client),
          transaction: (inner) => inner(tx),
          close: () => Promise.reject(new Error("the database cannot be closed inside a transaction")),
        };
        await client.query("BEGIN");
        try {
          const result = await transactionWork.run(true, () => work(tx));
          await client.query("COMMIT");
          return result;
        } catch (error) {
          await client.query("ROLLBACK");
          const code = (error as { code?: string }).code;
          const retry = (code === SERIALIZATION_FAILURE || code === DEADLOCK_DETECTED) && attempt < TRANSACTION_ATTEMPTS;
          if (!retry) throw error;
        }
      }
    } finally {
      client.release();
    }
  };

  const outside = over(pool);
  return {
    run: (sql, params) => (outsideTransactions(), outside.run(sql, params)),
    one: (sql, params) => (outsideTransactions(), outside.one(sql, params)),
    all: (sql, params) => (outsideTransactions(), outside.all(sql, params)),
    lock: outside.lock,
    transaction,
    close: () => pool.end(),
  };
}
