import { AsyncLocalStorage } from "node:async_hooks";
import { readFileSync } from "node:fs";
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

/** The tables, written once for each engine; each file creates only what is missing. */
export const SCHEMA_FILES = {
  sqlite: new URL("./schema.sqlite.sql", import.meta.url),
  postgres: new URL("./schema.postgres.sql", import.meta.url),
};

/**
 * Columns added to tables after they were first made. A database made before them gains them before the schema
 * runs, since the schema's indexes may name them.
 */
const ADDED_COLUMNS = [{ table: "users", column: "username_key", type: "TEXT" }];

export function openSqlite(file: string): Db {
  const db = new Database(file);
  db.pragma("journal_mode = WAL");
  db.pragma("foreign_keys = ON");
  db.pragma("busy_timeout = 5000");
  for (const { table, column, type } of ADDED_COLUMNS) {
    const columns = db.pragma(`table_info(${table})`) as { name: string }[];
    if (columns.length > 0 && !columns.some(({ name }) => name === column)) {
      db.exec(`ALTER TABLE ${table} ADD COLUMN ${column} ${type}`);
    }
  }
  db.exec(readFileSync(SCHEMA_FILES.sqlite, "utf8"));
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
    for (const { table, column, type } of ADDED_COLUMNS) {
      await client.query(`ALTER TABLE IF EXISTS ${table} ADD COLUMN IF NOT EXISTS ${column} ${type}`);
    }
    await client.query(readFileSync(SCHEMA_FILES.postgres, "utf8"));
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
          const retry =
            (code === SERIALIZATION_FAILURE || code === DEADLOCK_DETECTED) && attempt < TRANSACTION_ATTEMPTS;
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
