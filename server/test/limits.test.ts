import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { AttemptLimiter, DEFAULT_LIMITS, type LimitName } from "../src/backend/data/attemptLimiter.ts";
import type { Db, SqlValue } from "../src/backend/db.ts";
import { clientNetwork } from "../src/backend/http.ts";
import { type Reply, type TestServer, startServer, startServerWithDb } from "./helpers.ts";

// Each server here keeps the real limits, including those per client address: every request comes from loopback.
const limitedServer = () => startServer({ limits: {} });

/** Sends every request at once and answers how many got each status. */
async function burst(count: number, send: (index: number) => Promise<Reply>): Promise<Record<number, number>> {
  const replies = await Promise.all(Array.from({ length: count }, (_, index) => send(index)));
  const statuses: Record<number, number> = {};
  for (const reply of replies) {
    statuses[reply.status] = (statuses[reply.status] ?? 0) + 1;
    if (reply.status === 429) {
      assert.equal(reply.body.error, "rate_limited");
      assert.ok(Number(reply.headers.get("retry-after")) > 0);
    }
  }
  return statuses;
}

const outboxCount = (server: TestServer) => {
  try {
    return readdirSync(path.join(server.dataDir, "outbox")).length;
  } catch {
    return 0;
  }
};

describe("limits hold against bursts sent at once", () => {
  test("sign-in: a burst of wrong passwords is counted before it is checked", async () => {
    const server = await limitedServer();
    const { email } = await server.register("Burstee", "real-password");
    assert.deepEqual(
      await burst(60, (i) => server.call("POST", "/auth/login", { body: { email, password: `guess-${i}` } })),
      {
        401: 5,
        429: 55,
      },
    );
    const right = await server.call("POST", "/auth/login", { body: { email, password: "real-password" } });
    assert.equal(right.status, 429, "the limit holds for the right password too");
  });

  test("sign-in: one address guessing many e-mails, known or not, is held to its own limit", async () => {
    const server = await limitedServer();
    const statuses = await burst(50, (i) =>
      server.call("POST", "/auth/login", { body: { email: `nobody-${i}@example.test`, password: "whatever" } }),
    );
    assert.deepEqual(statuses, { 401: 20, 429: 30 });
  });

  test("sign-in: successful sign-ins from a shared address do not use up its limit", async () => {
    const server = await limitedServer();
    const { email } = await server.register("Regular", "real-password");
    for (let round = 0; round < 25; round += 1) {
      const reply = await server.call("POST", "/auth/login", { body: { email, password: "real-password" } });
      assert.equal(reply.status, 200, `sign-in ${round + 1}`);
    }
  });

  test("forgot-password: a burst for one address writes three e-mails, not one per request", async () => {
    const server = await limitedServer();
    const { email } = await server.register("Mailbombed");
    const statuses = await burst(500, () => server.call("POST", "/auth/forgot-password", { body: { email } }));
    assert.deepEqual(statuses, { 204: 3, 429: 497 });
    await waitFor(() => outboxCount(server) === 3);
    assert.equal(outboxCount(server), 3);
  });

  test("forgot-password: one client asking for many addresses is held to its own limit", async () => {
    const server = await limitedServer();
    const statuses = await burst(40, (i) =>
      server.call("POST", "/auth/forgot-password", { body: { email: `someone-${i}@example.test` } }),
    );
    assert.deepEqual(statuses, { 204: 10, 429: 30 });
  });

  test("register: limited per e-mail and per client address", async () => {
    const server = await limitedServer();
    const sameEmail = await burst(20, (i) =>
      server.call("POST", "/auth/register", {
        body: { email: "twin@example.test", username: `Twin${i}`, password: "secret1" },
      }),
    );
    assert.deepEqual(sameEmail, { 200: 1, 409: 4, 429: 15 });
    const manyEmails = await burst(30, (i) =>
      server.call("POST", "/auth/register", {
        body: { email: `farm-${i}@example.test`, username: `Farm${i}`, password: "secret1" },
      }),
    );
    // Five of the address's ten went to the twin burst above.
    assert.deepEqual(manyEmails, { 200: 5, 429: 25 });
  });

  test("reset-password: wrong tokens are limited per client address", async () => {
    const server = await limitedServer();
    const statuses = await burst(30, (i) =>
      server.call("POST", "/auth/reset-password", {
        body: { token: `guessed-token-${i}`, new_password: "new-password" },
      }),
    );
    assert.deepEqual(statuses, { 400: 10, 429: 20 });
  });

  test("reset-password: one link used by parallel requests sets one password", async () => {
    const server = await startServer();
    const { email } = await server.register("Racer", "old-password");
    assert.equal((await server.call("POST", "/auth/forgot-password", { body: { email } })).status, 204);
    await waitFor(() => outboxCount(server) === 1);
    const mail = readdirSync(path.join(server.dataDir, "outbox"))[0]!;
    const token = /token=([A-Za-z0-9_-]+)/.exec(readFileSync(path.join(server.dataDir, "outbox", mail), "utf8"))![1]!;

    const replies = await Promise.all(
      Array.from({ length: 8 }, (_, i) =>
        server.call("POST", "/auth/reset-password", { body: { token, new_password: `new-password-${i}` } }),
      ),
    );
    const winners = replies.flatMap((reply, i) => (reply.status === 204 ? [i] : []));
    assert.equal(winners.length, 1, JSON.stringify(replies.map((reply) => reply.status)));
    assert.ok(replies.every((reply) => reply.status === 204 || reply.status === 400));
    const signIn = (password: string) => server.call("POST", "/auth/login", { body: { email, password } });
    assert.equal((await signIn(`new-password-${winners[0]}`)).status, 200);
  });
});

describe("the table of attempt windows stays small", () => {
  /** A server with the real limits, and a handle on the database it keeps them in. */
  const limitedServerWithDb = () => startServerWithDb({ limits: {} });
  const windowKeys = async (db: Db) =>
    (await db.all<{ key: string }>("SELECT key FROM attempt_windows")).map((row) => row.key);

  test("sign-ins refused for one address add no window per e-mail they name, and no key holds an e-mail", async () => {
    const { server, db } = await limitedServerWithDb();
    const statuses = await burst(300, (i) =>
      server.call("POST", "/auth/login", { body: { email: `farmed-${i}@example.test`, password: "whatever" } }),
    );
    assert.deepEqual(statuses, { 401: 20, 429: 280 });
    const keys = await windowKeys(db);
    assert.ok(keys.length <= 21, `${keys.length} windows`);
    assert.deepEqual(
      keys.filter((key) => /farmed|example|127\.0\.0\.1/.test(key)),
      [],
    );
  });

  test("expired windows are deleted, and past the cap those nearest their end go first", async () => {
    const { server, db } = await limitedServerWithDb();
    const clock = { now: server.clock.now };
    const limiter = new AttemptLimiter(
      db,
      "signInPerEmail",
      { attempts: 1, windowMs: 15 * 60_000 },
      () => clock.now,
      10,
    );
    for (let i = 0; i < 25; i += 1) {
      clock.now += 1;
      assert.equal(await limiter.take(`key-${i}`), 0);
    }
    clock.now += 60_000;
    assert.ok((await limiter.take("key-24")) > 0, "the newest windows are kept");
    assert.ok((await windowKeys(db)).length <= 11);
    assert.equal(await limiter.take("key-0"), 0, "the oldest were dropped");
    clock.now += 15 * 60_000;
    await limiter.take("key-late");
    assert.equal((await windowKeys(db)).length, 1);
  });

  test("the limiters sharing a database trim its table once a minute between them", async () => {
    const { server, db } = await limitedServerWithDb();
    const clock = { now: server.clock.now };
    const trims: string[] = [];
    const counted: Db = {
      run: (sql, params) => {
        if (sql.startsWith("DELETE FROM attempt_windows WHERE expires_at")) trims.push(sql);
        return db.run(sql, params);
      },
      one: <T>(sql: string, params?: SqlValue[]) => db.one<T>(sql, params),
      all: <T>(sql: string, params?: SqlValue[]) => db.all<T>(sql, params),
      transaction: (work) => db.transaction(work),
      lock: (table, ids) => db.lock(table, ids),
      close: () => db.close(),
    };
    const limiters = Object.entries(DEFAULT_LIMITS).map(
      ([name, limit]) => new AttemptLimiter(counted, name as LimitName, limit, () => clock.now),
    );
    const takeEach = () => Promise.all(limiters.map((limiter) => limiter.take("key")));
    await takeEach();
    await takeEach();
    clock.now += 60_000;
    await takeEach();
    assert.equal(trims.length, 2 * 2, "two trims, each deleting the expired windows and those past the cap");
  });
});

describe("client addresses behind a proxy", () => {
  /** Sends failed sign-ins at once, each naming a client in X-Forwarded-For; answers how many got each status. */
  const failedSignIns = (server: TestServer, forwardedFor: (index: number) => string, count: number) =>
    burst(count, async (i) => {
      const response = await fetch(`${server.baseUrl}/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Forwarded-For": forwardedFor(i) },
        body: JSON.stringify({ email: `nobody-${i}@example.test`, password: "whatever" }),
      });
      return { status: response.status, body: await response.json(), headers: response.headers };
    });

  test("requests through a trusted proxy count under the client it names, not under the proxy", async () => {
    const server = await startServer({ limits: {}, trustedProxies: ["127.0.0.1"] });
    // Whatever the client wrote before the proxy's own entry changes nothing.
    assert.deepEqual(await failedSignIns(server, (i) => `10.0.0.${i}, 203.0.113.7`, 25), { 401: 20, 429: 5 });
    assert.deepEqual(await failedSignIns(server, () => "203.0.113.8", 3), { 401: 3 }, "another client is not held");
  });

  test("the addresses of one IPv6 /64 count as one client", async () => {
    const server = await startServer({ limits: {}, trustedProxies: ["127.0.0.1"] });
    assert.deepEqual(await failedSignIns(server, (i) => `2001:db8:7:1::${i.toString(16)}`, 60), { 401: 20, 429: 40 });
    assert.deepEqual(await failedSignIns(server, () => "2001:db8:7:2::1", 3), { 401: 3 }, "the next /64 is not held");
  });

  test("an address is counted under its IPv4 address or its IPv6 /64, whichever way it is written", () => {
    const cases: [address: string, network: string][] = [
      ["203.0.113.7", "203.0.113.7"],
      ["::ffff:203.0.113.7", "203.0.113.7"],
      ["::FFFF:cb00:7107", "203.0.113.7"],
      ["2001:db8:7:1::1", "2001:db8:7:1::/64"],
      ["2001:0DB8:0007:0001:ffff:ffff:ffff:ffff", "2001:db8:7:1::/64"],
      ["2001:db8:7:1:0:0:0:1%eth0", "2001:db8:7:1::/64"],
      ["2001:db8::7:1", "2001:db8:0:0::/64"],
      ["::1", "0:0:0:0::/64"],
      ["fe80::1%1", "fe80:0:0:0::/64"],
      ["64:ff9b::203.0.113.7", "64:ff9b:0:0::/64"],
      ["unknown", "unknown"],
    ];
    for (const [address, network] of cases) assert.equal(clientNetwork(address), network, address);
  });

  test("from anyone else, X-Forwarded-For is ignored", async () => {
    const server = await startServer({ limits: {} });
    assert.deepEqual(await failedSignIns(server, (i) => `203.0.113.${i}`, 25), { 401: 20, 429: 5 });
  });
});

describe("changing the password", () => {
  test("a wrong current password is 403 with its message and keeps the session", async () => {
    const server = await startServer();
    const { token } = await server.register("Changer", "current-pass");
    const wrong = await server.call("POST", "/me/password", {
      token,
      body: { current_password: "not-it", new_password: "next-pass" },
    });
    assert.equal(wrong.status, 403);
    assert.deepEqual(wrong.body, { error: "forbidden", message: "The current password is wrong." });
    assert.equal(wrong.headers.get("www-authenticate"), null);
    assert.equal((await server.call("GET", "/me", { token })).status, 200);
  });

  test("a burst of guesses for the current password is limited per player", async () => {
    const server = await startServer();
    const { token } = await server.register("Guarded", "current-pass");
    const statuses = await burst(30, (i) =>
      server.call("POST", "/me/password", {
        token,
        body: { current_password: `guess-${i}`, new_password: "next-pass" },
      }),
    );
    assert.deepEqual(statuses, { 403: 5, 429: 25 });
  });
});

async function waitFor(condition: () => boolean) {
  for (let tries = 0; tries < 200 && !condition(); tries += 1) await new Promise((resolve) => setTimeout(resolve, 10));
}
