import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, test } from "node:test";
import { type Db, SCHEMA_FILES, UniqueViolation, openPostgres, openSqlite } from "../src/backend/db.ts";
import { TEST_POSTGRES, temporaryDatabase, temporaryDir } from "./helpers.ts";

const db: Db = TEST_POSTGRES
  ? await openPostgres(await temporaryDatabase())
  : openSqlite(path.join(temporaryDir("db"), "backend.sqlite"));
after(() => db.close());

const addParty = (tx: Db, id: string) =>
  tx.run("INSERT INTO parties (id, created_at) VALUES (?, ?)", [id, "2025-06-01"]);
const partyExists = async (id: string) => (await db.one("SELECT id FROM parties WHERE id = ?", [id])) !== undefined;

test("a transaction that fails leaves nothing behind, and one that ends keeps everything", async () => {
  await assert.rejects(
    db.transaction(async (tx) => {
      await addParty(tx, "pty_undone");
      throw new Error("changed my mind");
    }),
    /changed my mind/,
  );
  assert.equal(await partyExists("pty_undone"), false);
  await db.transaction(async (tx) => {
    await addParty(tx, "pty_kept");
    await tx.transaction((inner) => addParty(inner, "pty_kept_inner"));
  });
  assert.equal(await partyExists("pty_kept"), true);
  assert.equal(await partyExists("pty_kept_inner"), true);
});

test("a statement sent around its transaction is refused instead of waiting forever", async () => {
  await assert.rejects(
    db.transaction(async (tx) => {
      await addParty(tx, "pty_around");
      await db.one("SELECT id FROM parties WHERE id = ?", ["pty_around"]);
    }),
    /inside a transaction, statements go through its own handle/,
  );
  assert.equal(await partyExists("pty_around"), false);
  assert.equal(await partyExists("pty_kept"), true, "the database still answers");
});

test("a duplicate key is told apart from other failures", async () => {
  await addParty(db, "pty_twice");
  await assert.rejects(addParty(db, "pty_twice"), UniqueViolation);
  await assert.rejects(
    db.run("INSERT INTO nowhere (id) VALUES (?)", ["x"]),
    (error) => !(error instanceof UniqueViolation),
  );
});

test("statements and transactions sent at once each see a consistent database", async () => {
  await addParty(db, "pty_counted");
  await db.run(
    "INSERT INTO users (id, email, username, password_hash, icon_id, created_at) VALUES (?, ?, ?, ?, ?, ?)",
    ["usr_counted", "counted@example.test", "Counted", "x", "pi_default", "2025-06-01"],
  );
  // Forty increments at once, each reading then writing inside its transaction with the row held.
  await Promise.all(
    Array.from({ length: 40 }, () =>
      db.transaction(async (tx) => {
        await tx.lock("users", ["usr_counted"]);
        const row = await tx.one<{ xp: number }>("SELECT xp FROM users WHERE id = ?", ["usr_counted"]);
        await tx.run("UPDATE users SET xp = ? WHERE id = ?", [row!.xp + 1, "usr_counted"]);
      }),
    ),
  );
  assert.equal((await db.one<{ xp: number }>("SELECT xp FROM users WHERE id = ?", ["usr_counted"]))!.xp, 40);
});

/**
 * Each table's columns and constraints, and the indexes, with the parts the engines spell differently left out:
 * column types, SQLite's case-insensitive collation (citext on PostgreSQL) and PostgreSQL's identity clauses.
 */
function schemaShape(sql: string): string[] {
  const shape: string[] = [];
  for (const [, table, body] of sql.matchAll(/CREATE TABLE IF NOT EXISTS (\w+) \(\n([\s\S]*?)\n\);/g)) {
    for (const line of body!.split(",\n").map((part) => part.trim())) {
      const constraint = /^(PRIMARY KEY|UNIQUE) \(/.test(line);
      const [name, , ...rest] = line.split(" ");
      const column = [name, ...rest]
        .join(" ")
        .replace(/ COLLATE NOCASE| GENERATED (BY DEFAULT|ALWAYS) AS IDENTITY/g, "");
      shape.push(`${table}: ${constraint ? line : column}`);
    }
  }
  for (const [index] of sql.matchAll(/CREATE (?:UNIQUE )?INDEX [^;]*/g)) shape.push(index);
  return shape;
}

test("the SQLite and PostgreSQL schemas describe the same tables, columns, keys and indexes", async () => {
  const [sqlite, postgres] = await Promise.all([
    readFile(SCHEMA_FILES.sqlite, "utf8"),
    readFile(SCHEMA_FILES.postgres, "utf8"),
  ]);
  // PostgreSQL has no implicit row id: owned_icons spells out the one SQLite gives every table.
  const postgresShape = schemaShape(postgres).filter((entry) => entry !== "owned_icons: rowid");
  assert.ok(schemaShape(sqlite).length > 60, "the schema was read");
  assert.deepEqual(postgresShape, schemaShape(sqlite));
});
