import assert from "node:assert/strict";
import { test } from "node:test";
import { startServer } from "./helpers.ts";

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
