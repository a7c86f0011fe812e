import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { DEFAULT_ALLOWED_ORIGINS, DEV_PAGE_ORIGIN } from "../src/app.ts";
import { MAX_SESSIONS_PER_USER } from "../src/backend/auth.ts";
import { DEFAULT_LIMITS } from "../src/backend/data/attemptLimiter.ts";
import { insertSession } from "../src/backend/data/sessions.ts";
import { MAX_SOCKETS_PER_USER } from "../src/backend/realtime.ts";
import { digestToken, newSecretToken } from "../src/backend/secrets.ts";
import { startServer, startServerWithDb } from "./helpers.ts";

const server = await startServer();

test("every push event reaches the other player with the fields the page reads", async () => {
  const ana = await server.register("Anamaria");
  const ben = await server.register("Benedikt");
  const anaSocket = await server.connect(ana.token);
  const benSocket = await server.connect(ben.token);

  const request = await server.call("POST", "/friends/requests", { token: ana.token, body: { username: "Benedikt" } });
  assert.deepEqual(await benSocket.next("friend_request"), { type: "friend_request", fromUsername: "Anamaria" });
  await server.call("POST", `/friends/requests/${request.body.id}/accept`, { token: ben.token });
  assert.deepEqual(await anaSocket.next("friend_accepted"), { type: "friend_accepted" });
  // The accepter's windows hear it too, so none of them keeps counting the request it answered.
  assert.deepEqual(await benSocket.next("friend_accepted"), { type: "friend_accepted" });

  await server.call("POST", `/messages/${ben.user.id}`, { token: ana.token, body: { body: "gg, again?" } });
  assert.deepEqual(await benSocket.next("chat_message"), {
    type: "chat_message",
    fromId: ana.user.id,
    fromUsername: "Anamaria",
    preview: "gg, again?",
  });
  await server.call("POST", `/messages/${ana.user.id}/read`, { token: ben.token });
  assert.deepEqual(await anaSocket.next("chat_read"), { type: "chat_read", byId: ben.user.id });

  await server.call("POST", "/party/invite", { token: ana.token, body: { username: "Benedikt" } });
  assert.deepEqual(await benSocket.next("party_invite"), { type: "party_invite", fromUsername: "Anamaria" });
  const invites = await server.call("GET", "/party/invites", { token: ben.token });
  await server.call("POST", `/party/invites/${invites.body.incoming[0].id}/accept`, { token: ben.token });
  assert.deepEqual(await anaSocket.next("party_update"), { type: "party_update" });

  await server.call("POST", "/party/messages", { token: ana.token, body: { body: "x".repeat(120) } });
  const partyMessage = await benSocket.next("party_message");
  assert.equal(partyMessage.fromUsername, "Anamaria");
  assert.equal([...partyMessage.preview].length, 80, "a long message is previewed, not sent whole");

  await server.call("DELETE", `/friends/${ben.user.id}`, { token: ana.token });
  assert.deepEqual(await benSocket.next("friend_removed"), { type: "friend_removed", otherId: ana.user.id });
  assert.equal(
    anaSocket.events.filter((event) => event.type !== "party_update").length,
    0,
    "the acting player is not told about their own actions",
  );
});

test("presence follows the socket and party mates are told when it changes", async () => {
  const cleo = await server.register("Cleopatra");
  const dario = await server.register("Dariusz");
  await server.befriend(cleo, dario);
  await server.call("POST", "/party/invite", { token: cleo.token, body: { username: "Dariusz" } });
  const invites = await server.call("GET", "/party/invites", { token: dario.token });
  await server.call("POST", `/party/invites/${invites.body.incoming[0].id}/accept`, { token: dario.token });
  const cleoSocket = await server.connect(cleo.token);

  const dariosSocket = await server.connect(dario.token);
  await cleoSocket.next("party_update");
  const friends = await server.call("GET", "/friends", { token: cleo.token });
  assert.equal(friends.body[0].status, "online");
  const party = await server.call("GET", "/party", { token: cleo.token });
  assert.equal(party.body.members.find((member: any) => member.userId === dario.user.id).online, true);

  dariosSocket.socket.close();
  await cleoSocket.next("party_update");
  assert.equal((await server.call("GET", "/friends", { token: cleo.token })).body[0].status, "offline");
});

test("a socket needs a valid token and closes when its session is revoked", async () => {
  const { token, email } = await server.register("Evander", "evander-pass");
  await assert.rejects(server.connect("not-a-token"), /HTTP 401/);
  await assert.rejects(server.connect(token.slice(1)), /HTTP 401/);

  const socket = await server.connect(token);
  const other = await server.call("POST", "/auth/login", { body: { email, password: "evander-pass" } });
  await server.call("POST", "/me/password", {
    token: other.body.token,
    body: { current_password: "evander-pass", new_password: "evander-new" },
  });
  assert.equal(await socket.closed(), 4001);
});

test("each player keeps at most a few sockets: a new one closes the oldest", async () => {
  const many = await server.register("Manysockets");
  const friend = await server.register("Messenger");
  await server.befriend(many, friend);
  const sockets = [];
  for (let i = 0; i < MAX_SOCKETS_PER_USER; i += 1) sockets.push(await server.connect(many.token));
  // A burst of new sockets opened at once still leaves the newest few, and the player online.
  const burst = await Promise.all(Array.from({ length: 4 }, () => server.connect(many.token)));
  const all = [...sockets, ...burst];
  const closedCodes = await Promise.all(all.slice(0, 4).map((socket) => socket.closed()));
  assert.deepEqual(closedCodes, [4002, 4002, 4002, 4002], "the four oldest are closed");

  await server.call("POST", `/messages/${many.user.id}`, { token: friend.token, body: { body: "ping" } });
  const open = all.slice(4);
  assert.equal(open.length, MAX_SOCKETS_PER_USER);
  for (const socket of open) assert.equal((await socket.next("chat_message")).preview, "ping");
  assert.equal((await server.call("GET", "/friends", { token: friend.token })).body[0].status, "online");
});

test("sockets opened from a page are accepted from the launcher's origins only", async () => {
  const { token } = await server.register("Originated");
  await assert.rejects(server.connect(token, "https://evil.example"), /HTTP 403/);
  for (const origin of [undefined, ...DEFAULT_ALLOWED_ORIGINS, DEV_PAGE_ORIGIN]) {
    const socket = await server.connect(token, origin);
    socket.socket.close();
  }

  // Without being asked, a server does not admit the page's development server.
  const plain = await startServer({ allowedOrigins: DEFAULT_ALLOWED_ORIGINS });
  const other = await plain.register("Plainly");
  await assert.rejects(plain.connect(other.token, DEV_PAGE_ORIGIN), /HTTP 403/);
  const cors = await fetch(`${plain.baseUrl}/news`, { headers: { Origin: DEV_PAGE_ORIGIN } });
  assert.equal(cors.headers.get("access-control-allow-origin"), null);
});

describe("sockets of ended sessions", () => {
  const DAY = 24 * 60 * 60 * 1000;
  // A socket left open waits for its close forever: the test fails instead.
  const bounded = { timeout: 20_000 };

  test("a password change closes the sockets of every other session, however many there are", bounded, async () => {
    const { server, db } = await startServerWithDb();
    const hoarder = await server.register("Hoarder", "hoarder-pass");
    const friend = await server.register("Hoarderpal");
    await server.befriend(hoarder, friend);
    // Sessions from before players kept only a few: one revocation ends 149 of them.
    const others = Array.from({ length: 149 }, () => newSecretToken());
    for (const token of others) {
      await insertSession(db, {
        tokenHash: digestToken(token),
        userId: hoarder.user.id,
        createdAt: new Date(server.clock.now).toISOString(),
        expiresAt: server.clock.now + DAY,
      });
    }
    const kept = await server.connect(hoarder.token);
    const revoked = await Promise.all(others.slice(-(MAX_SOCKETS_PER_USER - 1)).map((token) => server.connect(token)));

    const changed = await server.call("POST", "/me/password", {
      token: hoarder.token,
      body: { current_password: "hoarder-pass", new_password: "hoarder-new" },
    });
    assert.equal(changed.status, 204);
    await server.call("POST", `/messages/${hoarder.user.id}`, { token: friend.token, body: { body: "still there?" } });
    assert.equal((await kept.next("chat_message")).preview, "still there?");
    assert.deepEqual(await Promise.all(revoked.map((socket) => socket.closed())), Array(revoked.length).fill(4001));
    assert.ok(
      revoked.every((socket) => !socket.events.some((event) => event.type === "chat_message")),
      "no push reaches a revoked session",
    );
    assert.equal((await server.call("GET", "/me", { token: others[0] })).status, 401);
  });

  test(
    "a socket whose session ended unannounced is closed at its next push instead of pushed to",
    bounded,
    async () => {
      const { server, db } = await startServerWithDb();
      const sender = await server.register("Unannouncer");
      const cases: [string, (userId: string) => Promise<unknown>][] = [
        ["deleted", (userId) => db.run("DELETE FROM sessions WHERE user_id = ?", [userId])],
        [
          "expired",
          (userId) => db.run("UPDATE sessions SET expires_at = ? WHERE user_id = ?", [server.clock.now, userId]),
        ],
      ];
      for (const [name, end] of cases) {
        const player = await server.register(`Unannounced${name}`);
        await server.befriend(sender, player);
        const socket = await server.connect(player.token);
        await end(player.user.id);
        await server.call("POST", `/messages/${player.user.id}`, { token: sender.token, body: { body: "secret" } });
        assert.equal(await socket.closed(), 4001, name);
        // The friendship's own push may still be on its way when the socket opens; the message never is.
        assert.ok(!socket.events.some((event) => event.type === "chat_message"), name);
      }
    },
  );

  test("signing in beyond the cap ends the oldest session and closes its socket", bounded, async () => {
    const { token: oldest, email } = await server.register("Capped", "capped-pass");
    const oldestSocket = await server.connect(oldest);
    const newer = [];
    for (let i = 0; i < MAX_SESSIONS_PER_USER; i += 1) {
      server.clock.now += 1;
      const signedIn = await server.call("POST", "/auth/login", { body: { email, password: "capped-pass" } });
      newer.push(signedIn.body.token as string);
    }
    assert.equal(await oldestSocket.closed(), 4001);
    assert.equal((await server.call("GET", "/me", { token: oldest })).status, 401);
    for (const token of newer) assert.equal((await server.call("GET", "/me", { token })).status, 200);
  });

  test("a burst of sign-ins keeps every session it begins, and ends those older than the cap", bounded, async () => {
    const unlimited = { attempts: 1_000, windowMs: 60_000 };
    const crowded = await startServer({
      limits: Object.fromEntries(Object.keys(DEFAULT_LIMITS).map((name) => [name, unlimited])),
    });
    const { token: oldest, email } = await crowded.register("Burstcapped", "burst-pass");
    crowded.clock.now += 1;
    const signIn = () => crowded.call("POST", "/auth/login", { body: { email, password: "burst-pass" } });
    const burst = await Promise.all(Array.from({ length: MAX_SESSIONS_PER_USER + 5 }, signIn));
    for (const { body } of burst) assert.equal((await crowded.call("GET", "/me", { token: body.token })).status, 200);
    assert.equal((await crowded.call("GET", "/me", { token: oldest })).status, 401);
  });
});
