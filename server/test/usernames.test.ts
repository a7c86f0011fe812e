import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { type TestServer, startServer, startServerWithDb } from "./helpers.ts";

const server = await startServer();

let registrations = 0;
const registerAs = (on: TestServer, username: string) =>
  on.call("POST", "/auth/register", {
    body: { email: `name-${(registrations += 1)}@example.test`, username, password: "secret-password" },
  });

describe("names that only look alike are one name", () => {
  test("a name is refused when it is a taken one in other case, width or letters that look the same", async () => {
    for (const taken of ["admin", "scope", "Émile", "Straße"])
      assert.equal((await registerAs(server, taken)).status, 200);
    const cases: [string, string, number, string?][] = [
      ["other case", "ADMIN", 409],
      ["fullwidth letters", "ａｄｍｉｎ", 409],
      ["an accented capital", "émile", 409],
      ["an accent typed as a combining mark", "E\u0301MILE", 409],
      ["ß spelled ss", "STRASSE", 409],
      ["rn for m", "adrnin", 409, "username_lookalike"],
      ["a zero for an o", "sc0pe", 409, "username_lookalike"],
      ["the whole name in Cyrillic letters", "ѕсоре", 409, "username_lookalike"],
      ["a Cyrillic а among Latin letters", "аdmin", 400, "username_mixed_scripts"],
      ["a Greek letter among Latin ones", "Ωmega", 400, "username_mixed_scripts"],
      ["Hangul beside kana", "한국あい", 400, "username_mixed_scripts"],
      ["Cyrillic alone", "Пётр", 200],
      ["Greek alone", "Αλέξης", 200],
      ["kanji with kana", "山田たろう", 200],
      ["Latin beside Han", "李明abc", 200],
      ["Hangul alone", "김민준", 200],
      ["digits, _ and - beside any script", "Пётр_2-3", 200],
    ];
    for (const [name, username, status, reason] of cases) {
      const reply = await registerAs(server, username);
      assert.equal(reply.status, status, name);
      assert.equal(reply.body?.reason, reason, name);
    }
  });

  test("a player is found under any spelling that looks like their name", async () => {
    await server.register("Lookedup");
    const asker = await server.register("Lookingfor");
    for (const spelling of ["LOOKEDUP", "ｌｏｏｋｅｄｕｐ", "L00kedup"]) {
      const request = await server.call("POST", "/friends/requests", {
        token: asker.token,
        body: { username: spelling },
      });
      assert.equal(request.body.toUser?.username, "Lookedup", spelling);
      await server.call("DELETE", `/friends/requests/${request.body.id}`, { token: asker.token });
    }
  });

  test("of a burst of look-alike names registered at once, one is taken", async () => {
    const spellings = ["Crowd", "CROWD", "ｃｒｏｗｄ", "Cr0wd", "crowd", "ＣＲＯＷＤ", "cr0wd", "CRoWD"];
    const replies = await Promise.all(spellings.map((username) => registerAs(server, username)));
    assert.deepEqual(replies.map((reply) => reply.status).sort(), [200, ...Array(spellings.length - 1).fill(409)]);
  });

  test("a database holding names that collide once keyed opens, and every account stays reachable", async () => {
    const { server: before, db, storage } = await startServerWithDb();
    const twin = await before.register("Twin");
    const other = await before.register("Othertwin");
    await before.stop();
    // As a database made before names had keys, with two names that look alike, the older one "Twin".
    await db.run("DROP INDEX IF EXISTS users_by_username_key");
    await db.run("ALTER TABLE users DROP COLUMN username_key");
    await db.run("UPDATE users SET username = ?, created_at = ? WHERE id = ?", [
      "Ｔｗｉｎ",
      "2030-01-01T00:00:00.000Z",
      other.user.id,
    ]);

    const reopened = await startServer(storage);
    for (const [player, username] of [
      [twin, "Twin"],
      [other, "Ｔｗｉｎ"],
    ] as const) {
      assert.equal((await reopened.call("GET", "/me", { token: player.token })).body.username, username);
      const signIn = { email: player.email, password: "secret-password" };
      assert.equal((await reopened.call("POST", "/auth/login", { body: signIn })).status, 200);
    }
    const asker = await reopened.register("Askerforth");
    const find = async (username: string) =>
      (await reopened.call("POST", "/friends/requests", { token: asker.token, body: { username } })).body.toUser?.id;
    assert.equal(await find("Ｔｗｉｎ"), other.user.id, "the younger look-alike is found by its own spelling");
    assert.equal(await find("TWIN"), twin.user.id, "the older one holds the name");
    assert.equal((await registerAs(reopened, "ｔｗｉｎ")).status, 409);
  });
});
