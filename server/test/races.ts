import assert from "node:assert/strict";
import type { AuthResult } from "@quillmere/common/records";
import { PROFILE_ICONS } from "../src/backend/catalogue.ts";
import type { TestServer } from "./helpers.ts";

// Races run against one instance, or spread over several sharing a database.

/**
 * Buys every premium icon twice at once with 500 credits, spreading the requests over the given servers, and
 * checks that no credit was spent twice and no icon bought twice.
 */
export async function purchaseBurst(servers: TestServer[], player: AuthResult) {
  const [first] = servers;
  assert.equal(
    (await first!.call("POST", "/payments/checkout", { token: player.token, body: { packId: "cp_starter" } })).status,
    200,
  );
  const icons = PROFILE_ICONS.filter((icon) => icon.pricePremium !== undefined);
  const attempts = [...icons, ...icons];
  const replies = await Promise.all(
    attempts.map((icon, index) =>
      servers[index % servers.length]!.call("POST", "/icons/purchase", {
        token: player.token,
        body: { icon_id: icon.id, currency: "premium" },
      }),
    ),
  );
  const bought = attempts.filter((_, index) => replies[index]!.status === 200);
  assert.ok(
    replies.every((reply) => [200, 400, 409].includes(reply.status)),
    JSON.stringify(replies.map((reply) => reply.status)),
  );
  assert.equal(new Set(bought.map((icon) => icon.id)).size, bought.length, "no icon is bought twice");
  const spent = bought.reduce((sum, icon) => sum + icon.pricePremium!, 0);
  const me = (await first!.call("GET", "/me", { token: player.token })).body;
  assert.ok(spent <= 500, `spent ${spent} of 500`);
  assert.equal(me.currency.premium, 500 - spent);
  for (const icon of icons) assert.equal(me.ownedIconIds.includes(icon.id), bought.includes(icon), icon.id);
}

/**
 * Fills the last two places of a party with three players at once, spread over the given servers: two who left
 * it and want back, and one invited. Two get in.
 */
export async function partyRace(servers: TestServer[], prefix: string) {
  const [first] = servers;
  const server = first!;
  const [lead, back1, back2, guest] = await Promise.all(
    ["Lead", "Back1", "Back2", "Guest"].map((name) => server.register(`${prefix}${name}`)),
  );
  for (const friend of [back1!, back2!, guest!]) await server.befriend(lead!, friend);
  for (const member of [back1!, back2!]) {
    await server.call("POST", "/party/invite", { token: lead!.token, body: { username: member.user.username } });
    const invite = (await server.call("GET", "/party/invites", { token: member.token })).body.incoming[0];
    assert.equal(
      (await server.call("POST", `/party/invites/${invite.id}/accept`, { token: member.token })).status,
      204,
    );
  }
  const partyId = (await server.call("GET", "/party", { token: lead!.token })).body.id;
  for (const member of [back1!, back2!])
    assert.equal((await server.call("DELETE", "/party", { token: member.token })).status, 204);
  await server.call("POST", "/party/invite", { token: lead!.token, body: { username: guest!.user.username } });
  const invite = (await server.call("GET", "/party/invites", { token: guest!.token })).body.incoming[0];

  const joins = [
    [back1!, `/party/${partyId}/rejoin`],
    [back2!, `/party/${partyId}/rejoin`],
    [guest!, `/party/invites/${invite.id}/accept`],
  ] as const;
  const replies = await Promise.all(
    joins.map(([player, path], index) => servers[index % servers.length]!.call("POST", path, { token: player.token })),
  );
  const statuses = replies.map((reply) => reply.status).sort();
  assert.deepEqual(statuses, [204, 204, 409], JSON.stringify(replies.map((reply) => reply.body)));
  const members = (await server.call("GET", "/party", { token: lead!.token })).body.members;
  assert.equal(members.length, 3);
}
