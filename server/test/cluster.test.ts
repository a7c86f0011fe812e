import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { TEST_POSTGRES, startServer, temporaryDatabase } from "./helpers.ts";
import { partyRace, purchaseBurst } from "./races.ts";

// Two instances sharing one PostgreSQL database, as behind one address: whichever a request and a socket reach,
// they serve one game.
describe(
  "two instances on one PostgreSQL database",
  { skip: TEST_POSTGRES ? false : "needs PostgreSQL (test/with-postgres.sh)" },
  async () => {
    const database = TEST_POSTGRES ? await temporaryDatabase() : undefined;
    const east = TEST_POSTGRES ? await startServer({ database }) : undefined!;
    const west = TEST_POSTGRES ? await startServer({ database }) : undefined!;

    test("a push made on one instance reaches a socket held by the other, in order", async () => {
      const ana = await east.register("ClusterAna");
      const ben = await east.register("ClusterBen");
      const benSocket = await west.connect(ben.token);
      const anaSocket = await east.connect(ana.token);

      const request = await east.call("POST", "/friends/requests", {
        token: ana.token,
        body: { username: "ClusterBen" },
      });
      assert.deepEqual(await benSocket.next("friend_request"), { type: "friend_request", fromUsername: "ClusterAna" });
      await west.call("POST", `/friends/requests/${request.body.id}/accept`, { token: ben.token });
      assert.deepEqual(await anaSocket.next("friend_accepted"), { type: "friend_accepted" });

      for (let i = 0; i < 20; i += 1) {
        const server = i % 2 === 0 ? east : west;
        await server.call("POST", `/messages/${ben.user.id}`, { token: ana.token, body: { body: `message ${i}` } });
      }
      const previews = [];
      for (let i = 0; i < 20; i += 1) previews.push((await benSocket.next("chat_message")).preview);
      assert.deepEqual(
        previews,
        Array.from({ length: 20 }, (_, i) => `message ${i}`),
      );
    });

    test("presence is shared, and a stopped instance's players go offline", async () => {
      const cleo = await east.register("ClusterCleo");
      const dario = await east.register("ClusterDario");
      await east.befriend(cleo, dario);
      const status = async () => (await east.call("GET", "/friends", { token: cleo.token })).body[0].status;
      const dariosSocket = await west.connect(dario.token);
      await waitFor(async () => (await status()) === "online");
      assert.equal(await status(), "online");
      dariosSocket.socket.close();
      await waitFor(async () => (await status()) === "offline");
      assert.equal(await status(), "offline");

      const third = await startServer({ database });
      await third.connect(dario.token);
      await waitFor(async () => (await status()) === "online");
      await third.stop();
      assert.equal(await status(), "offline", "a stopped instance takes its players offline at once");
    });

    test("a session revoked on one instance loses its socket on the other", async () => {
      const { token, email } = await east.register("ClusterEve", "eve-password");
      const socket = await west.connect(token);
      const other = await east.call("POST", "/auth/login", { body: { email, password: "eve-password" } });
      const changed = await east.call("POST", "/me/password", {
        token: other.body.token,
        body: { current_password: "eve-password", new_password: "eve-new-password" },
      });
      assert.equal(changed.status, 204);
      assert.equal(await socket.closed(), 4001);
    });

    test("limits are shared: a burst split over both instances is held to one count", async () => {
      const { email } = await east.register("ClusterGuessed", "real-password");
      const replies = await Promise.all(
        Array.from({ length: 30 }, (_, i) =>
          (i % 2 === 0 ? east : west).call("POST", "/auth/login", { body: { email, password: `guess-${i}` } }),
        ),
      );
      assert.deepEqual(replies.map((reply) => reply.status).sort(), [...Array(5).fill(401), ...Array(25).fill(429)]);
    });

    test("purchases split over both instances never spend the same credits twice", async () => {
      await purchaseBurst([east, west], await east.register("ClusterSpender"));
    });

    test("joins split over both instances never grow a party past its size", async () => {
      await partyRace([east, west], "Cluster");
    });
  },
);

async function waitFor(condition: () => Promise<boolean>) {
  for (let tries = 0; tries < 200 && !(await condition()); tries += 1)
    await new Promise((resolve) => setTimeout(resolve, 20));
}
