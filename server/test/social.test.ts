import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { startServer } from "./helpers.ts";

const server = await startServer();

describe("friend requests", () => {
  test("send, accept, list and remove", async () => {
    const ada = await server.register("Adaline");
    const bo = await server.register("Boris");
    const sent = await server.call("POST", "/friends/requests", { token: ada.token, body: { username: "boris" } });
    assert.equal(sent.status, 200);
    assert.deepEqual(sent.body.toUser, { id: bo.user.id, username: "Boris", iconId: "pi_default" });

    const boRequests = await server.call("GET", "/friends/requests", { token: bo.token });
    assert.deepEqual(
      boRequests.body.incoming.map((request: any) => request.id),
      [sent.body.id],
    );
    assert.deepEqual((await server.call("GET", "/friends/requests", { token: ada.token })).body.outgoing.length, 1);

    assert.equal(
      (await server.call("POST", `/friends/requests/${sent.body.id}/accept`, { token: bo.token })).status,
      204,
    );
    const adaFriends = await server.call("GET", "/friends", { token: ada.token });
    assert.deepEqual(adaFriends.body, [
      { id: bo.user.id, username: "Boris", avatarUrl: "", status: "offline", iconId: "pi_default" },
    ]);
    assert.equal((await server.call("GET", `/players/${bo.user.id}`, { token: ada.token })).body.relation, "friend");

    assert.equal((await server.call("DELETE", `/friends/${bo.user.id}`, { token: ada.token })).status, 204);
    assert.deepEqual((await server.call("GET", "/friends", { token: bo.token })).body, []);
    assert.equal((await server.call("DELETE", `/friends/${bo.user.id}`, { token: ada.token })).status, 404);
  });

  test("only the recipient answers a request and only the sender cancels it", async () => {
    const cy = await server.register("Cyrus");
    const di = await server.register("Dinah");
    const eve = await server.register("Evelyn");
    const sent = await server.call("POST", "/friends/requests", { token: cy.token, body: { username: "Dinah" } });
    const id = sent.body.id;
    const cases: [string, string, string][] = [
      ["POST", `/friends/requests/${id}/accept`, cy.token],
      ["POST", `/friends/requests/${id}/accept`, eve.token],
      ["POST", `/friends/requests/${id}/reject`, eve.token],
      ["DELETE", `/friends/requests/${id}`, di.token],
      ["DELETE", `/friends/requests/${id}`, eve.token],
    ];
    for (const [method, path, token] of cases) {
      assert.equal((await server.call(method, path, { token })).status, 404, `${method} ${path}`);
    }
    assert.equal((await server.call("POST", `/friends/requests/${id}/reject`, { token: di.token })).status, 204);
    assert.deepEqual((await server.call("GET", "/friends/requests", { token: cy.token })).body.outgoing, []);

    const again = await server.call("POST", "/friends/requests", { token: cy.token, body: { username: "Dinah" } });
    assert.equal((await server.call("DELETE", `/friends/requests/${again.body.id}`, { token: cy.token })).status, 204);
  });

  test("refuses requests that make no sense", async () => {
    const fay = await server.register("Fayette");
    const gus = await server.register("Gustav");
    await server.befriend(fay, gus);
    const hal = await server.register("Halvard");
    await server.call("POST", "/friends/requests", { token: hal.token, body: { username: "Fayette" } });
    const cases: [string, number, RegExp][] = [
      ["Fayette", 400, /yourself/],
      ["Nobody", 404, /No player/],
      ["Gustav", 409, /already your friend/],
      ["Halvard", 409, /already sent you a request/],
    ];
    for (const [username, status, message] of cases) {
      const reply = await server.call("POST", "/friends/requests", { token: fay.token, body: { username } });
      assert.equal(reply.status, status, username);
      assert.match(reply.body.message, message);
    }
    const duplicate = await server.call("POST", "/friends/requests", {
      token: hal.token,
      body: { username: "Fayette" },
    });
    assert.equal(duplicate.status, 409);
  });
});

describe("players", () => {
  test("search finds names by part, best prefix first, without oneself", async () => {
    const seeker = await server.register("Seeker");
    await server.register("Mazerunner");
    await server.register("Amaze");
    const found = await server.call("GET", `/players/search?q=${encodeURIComponent("maze")}`, { token: seeker.token });
    assert.deepEqual(
      found.body.map((player: any) => player.username),
      ["Mazerunner", "Amaze"],
    );
    const wildcard = await server.call("GET", `/players/search?q=${encodeURIComponent("%_")}`, { token: seeker.token });
    assert.deepEqual(wildcard.body, []);
    assert.equal((await server.call("GET", "/players/search?q=m", { token: seeker.token })).status, 400);
    assert.equal((await server.call("GET", "/players/search?q=see", { token: seeker.token })).body.length, 0);
  });

  test("a profile tells its relation; unknown players are 404", async () => {
    const ivo = await server.register("Ivor");
    const jo = await server.register("Josie");
    const self = await server.call("GET", `/players/${ivo.user.id}`, { token: ivo.token });
    assert.equal(self.body.relation, "self");
    const stranger = await server.call("GET", `/players/${jo.user.id}`, { token: ivo.token });
    assert.deepEqual(
      { ...stranger.body, relation: stranger.body.relation },
      {
        id: jo.user.id,
        username: "Josie",
        iconId: "pi_default",
        level: 1,
        xp: 0,
        xpToNext: 1000,
        status: "offline",
        rank: { tier: "unranked", division: 4, lp: 0 },
        relation: "stranger",
      },
    );
    assert.equal((await server.call("GET", "/players/usr_missing", { token: ivo.token })).status, 404);
    assert.equal(
      (await server.call("GET", `/players/${encodeURIComponent("../me")}`, { token: ivo.token })).status,
      404,
    );
  });

  test("blocking ends the friendship, hides the blocker and stops requests; unblocking restores requests", async () => {
    const kai = await server.register("Kaito");
    const lu = await server.register("Lucan");
    await server.befriend(kai, lu);
    assert.equal((await server.call("POST", `/players/${lu.user.id}/block`, { token: kai.token })).status, 204);
    assert.deepEqual((await server.call("GET", "/friends", { token: kai.token })).body, []);
    assert.deepEqual((await server.call("GET", "/players/blocked", { token: kai.token })).body, [
      { id: lu.user.id, username: "Lucan", iconId: "pi_default" },
    ]);
    // The blocked player sees no trace of the blocker.
    assert.equal((await server.call("GET", `/players/${kai.user.id}`, { token: lu.token })).status, 404);
    assert.deepEqual((await server.call("GET", "/players/search?q=Kaito", { token: lu.token })).body, []);
    assert.equal(
      (await server.call("POST", "/friends/requests", { token: lu.token, body: { username: "Kaito" } })).status,
      404,
    );
    const ownRequest = await server.call("POST", "/friends/requests", {
      token: kai.token,
      body: { username: "Lucan" },
    });
    assert.equal(ownRequest.status, 409);
    assert.match(ownRequest.body.message, /Unblock/);

    assert.equal((await server.call("DELETE", `/players/${lu.user.id}/block`, { token: kai.token })).status, 204);
    assert.equal((await server.call("DELETE", `/players/${lu.user.id}/block`, { token: kai.token })).status, 404);
    assert.equal(
      (await server.call("POST", "/friends/requests", { token: lu.token, body: { username: "Kaito" } })).status,
      200,
    );
  });

  test("reports need a known reason and a known player", async () => {
    const mo = await server.register("Morag");
    const ned = await server.register("Nedra");
    const ok = await server.call("POST", `/players/${ned.user.id}/report`, {
      token: mo.token,
      body: { reason: "spam", details: null },
    });
    assert.equal(ok.status, 204);
    const cases: [string, unknown, number][] = [
      [ned.user.id, { reason: "rude", details: null }, 400],
      [ned.user.id, { reason: "other", details: "x".repeat(501) }, 400],
      [mo.user.id, { reason: "toxic", details: "me" }, 400],
      ["usr_missing", { reason: "toxic", details: null }, 404],
    ];
    for (const [id, body, status] of cases) {
      assert.equal(
        (await server.call("POST", `/players/${id}/report`, { token: mo.token, body })).status,
        status,
        JSON.stringify(body),
      );
    }
  });
});
