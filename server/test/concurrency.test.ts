import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { startServer } from "./helpers.ts";
import { partyRace, purchaseBurst } from "./races.ts";

// Requests sent at once, as a crowd or an impatient player sends them. On PostgreSQL they run on several
// connections in parallel; the cluster tests send them to two instances.

describe("parallel requests", () => {
  test("purchases never spend the same credits twice", async () => {
    const server = await startServer();
    await purchaseBurst([server], await server.register("Spender"));
  });

  test("a party never grows past its size", async () => {
    const server = await startServer();
    await partyRace([server], "Race");
  });

  test("one player opening many sessions and parties at once ends in one party", async () => {
    const server = await startServer();
    const { token } = await server.register("Eager");
    const replies = await Promise.all(Array.from({ length: 12 }, () => server.call("GET", "/party", { token })));
    assert.ok(replies.every((reply) => reply.status === 200));
    assert.equal(new Set(replies.map((reply) => reply.body.id)).size, 1);
  });

  test("crossing friend requests and double answers leave one friendship", async () => {
    const server = await startServer();
    const [ann, bob] = await Promise.all(["Crossing1", "Crossing2"].map((name) => server.register(name)));
    const sent = await Promise.all([
      server.call("POST", "/friends/requests", { token: ann!.token, body: { username: "Crossing2" } }),
      server.call("POST", "/friends/requests", { token: bob!.token, body: { username: "Crossing1" } }),
    ]);
    assert.deepEqual(sent.map((reply) => reply.status).sort(), [200, 409]);
    const request = sent.find((reply) => reply.status === 200)!.body;
    const answerer = request.toUser.id === ann!.user.id ? ann! : bob!;
    const answers = await Promise.all(
      Array.from({ length: 4 }, () =>
        server.call("POST", `/friends/requests/${request.id}/accept`, { token: answerer.token }),
      ),
    );
    assert.deepEqual(answers.map((reply) => reply.status).sort(), [204, 404, 404, 404]);
    assert.equal((await server.call("GET", "/friends", { token: ann!.token })).body.length, 1);
  });
});
