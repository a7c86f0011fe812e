import assert from "node:assert/strict";
import { describe, test } from "node:test";
import type { Match } from "@quillmere/common/records";
import { applyLp } from "../src/backend/progression.ts";
import { startServer } from "./helpers.ts";

// Simulated matches draw from this sequence, so that outcomes are known: below 0.5 is a win.
let draws = [0.1];
let drawIndex = 0;
const server = await startServer({ random: () => draws[drawIndex++ % draws.length]! });

async function finish(token: string, mode?: string) {
  return server.call("POST", "/matches/finish", { token, body: mode === undefined ? undefined : { mode } });
}

describe("matches", () => {
  test("finishing a match records it and pays its XP and gold", async () => {
    const { token, user } = await server.register("Finisher");
    // A win with deaths, so that no daily quest adds its reward.
    draws = [0.3];
    const reply = await finish(token);
    assert.equal(reply.status, 200);
    const match: Match = reply.body.match_result;
    assert.equal(match.outcome, "win");
    assert.equal(match.mode, "normal");
    assert.equal(match.lpChange, 0);
    assert.equal(match.blueTeam.length, 3);
    assert.equal(match.redTeam.length, 3);
    assert.deepEqual(
      match.blueTeam.filter((player) => player.isMe).map((player) => player.userId),
      [user.id],
    );
    assert.equal(reply.body.user.currency.soft, 500 + match.goldEarned);
    assert.equal(reply.body.user.xp, match.xpEarned);
    assert.deepEqual((await server.call("GET", "/matches/history", { token })).body.items, [match]);
  });

  test("ranked needs level 5 and moves LP; dodging ranked costs LP, other modes nothing", async () => {
    const { token } = await server.register("Climber");
    assert.equal((await finish(token, "ranked")).status, 403);
    draws = [0.45];
    for (let match = 0; match < 40 && (await finish(token, "normal")).body.user.level < 5; match += 1);

    draws = [0.1];
    const ranked = await finish(token, "ranked");
    assert.equal(ranked.status, 200);
    assert.ok(ranked.body.match_result.lpChange > 0);
    assert.deepEqual(ranked.body.user.rank, { tier: "bronze", division: 4, lp: ranked.body.match_result.lpChange });

    const dodged = await server.call("POST", "/matches/dodge", { token, body: { mode: "ranked" } });
    assert.equal(dodged.body.user.rank.lp, Math.max(0, ranked.body.match_result.lpChange - 5));
    const normalDodge = await server.call("POST", "/matches/dodge", { token, body: { mode: "normal" } });
    assert.deepEqual(normalDodge.body.user.rank, dodged.body.user.rank);
    assert.equal((await finish(token, "arena")).status, 400);
  });

  test("LP climbs and drops divisions with bronze IV as the floor", () => {
    const cases: [Parameters<typeof applyLp>[0], number, ReturnType<typeof applyLp>][] = [
      [{ tier: "unranked", division: 4, lp: 0 }, -12, { tier: "bronze", division: 4, lp: 0 }],
      [{ tier: "bronze", division: 4, lp: 90 }, 20, { tier: "bronze", division: 3, lp: 10 }],
      [{ tier: "bronze", division: 1, lp: 95 }, 10, { tier: "silver", division: 4, lp: 5 }],
      [{ tier: "diamond", division: 1, lp: 99 }, 5, { tier: "master", division: 1, lp: 4 }],
      [{ tier: "master", division: 1, lp: 250 }, 20, { tier: "master", division: 1, lp: 270 }],
      [{ tier: "silver", division: 2, lp: 5 }, -10, { tier: "silver", division: 3, lp: 75 }],
      [{ tier: "silver", division: 4, lp: 5 }, -10, { tier: "bronze", division: 1, lp: 75 }],
      [{ tier: "bronze", division: 4, lp: 5 }, -10, { tier: "bronze", division: 4, lp: 0 }],
    ];
    for (const [rank, change, expected] of cases)
      assert.deepEqual(applyLp(rank, change), expected, JSON.stringify(rank));
  });

  test("history pages with a cursor and filters by outcome", async () => {
    const { token } = await server.register("Historian");
    for (let match = 0; match < 5; match += 1) {
      draws = [match % 2 === 0 ? 0.1 : 0.9];
      await finish(token);
    }
    const first = await server.call("GET", "/matches/history?limit=2", { token });
    assert.equal(first.body.items.length, 2);
    assert.ok(first.body.nextBefore);
    const second = await server.call("GET", `/matches/history?limit=2&before=${first.body.nextBefore}`, { token });
    const third = await server.call("GET", `/matches/history?limit=2&before=${second.body.nextBefore}`, { token });
    assert.equal(third.body.items.length, 1);
    assert.equal(third.body.nextBefore, undefined);
    const ids = [...first.body.items, ...second.body.items, ...third.body.items].map((match: Match) => match.id);
    assert.equal(new Set(ids).size, 5);

    const losses = await server.call("GET", "/matches/history?outcome=loss", { token });
    assert.deepEqual(
      losses.body.items.map((match: Match) => match.outcome),
      ["loss", "loss"],
    );
    for (const query of ["limit=0", "limit=51", "limit=x", "before=-1", "outcome=draw"]) {
      assert.equal((await server.call("GET", `/matches/history?${query}`, { token })).status, 400, query);
    }
  });

  test("the matchmaking estimate depends on the mode", async () => {
    const { token } = await server.register("Queuer");
    assert.deepEqual((await server.call("GET", "/matchmaking/estimate?mode=ranked", { token })).body, {
      estimatedSec: 90,
    });
    assert.equal((await server.call("GET", "/matchmaking/estimate?mode=duel", { token })).status, 400);
  });
});

describe("store", () => {
  test("buys icons with either currency, refusing what cannot be afforded or is owned", async () => {
    const { token } = await server.register("Shopper");
    const bought = await server.call("POST", "/icons/purchase", {
      token,
      body: { icon_id: "pi_spiral", currency: "soft" },
    });
    assert.equal(bought.status, 200);
    assert.equal(bought.body.user.currency.soft, 0);
    assert.ok(bought.body.user.ownedIconIds.includes("pi_spiral"));
    const cases: [unknown, number, RegExp][] = [
      [{ icon_id: "pi_spiral", currency: "soft" }, 409, /already own/],
      [{ icon_id: "pi_thorn", currency: "soft" }, 400, /Insufficient gold/],
      [{ icon_id: "pi_crown", currency: "soft" }, 400, /not sold for gold/],
      [{ icon_id: "pi_crown", currency: "premium" }, 400, /Insufficient credits/],
      [{ icon_id: "pi_nothing", currency: "soft" }, 404, /no profile icon/],
      [{ icon_id: "pi_crown", currency: "gems" }, 400, /"currency"/],
    ];
    for (const [body, status, message] of cases) {
      const reply = await server.call("POST", "/icons/purchase", { token, body });
      assert.equal(reply.status, status, JSON.stringify(body));
      assert.match(reply.body.message, message);
    }

    const credited = await server.call("POST", "/payments/checkout", { token, body: { packId: "cp_starter" } });
    assert.equal(credited.body.devMode, true);
    assert.equal(credited.body.user.currency.premium, 500);
    const premium = await server.call("POST", "/icons/purchase", {
      token,
      body: { icon_id: "pi_crown", currency: "premium" },
    });
    assert.equal(premium.body.user.currency.premium, 100);
    assert.ok(premium.body.user.ownedIconIds.includes("pi_crown"));
    assert.equal((await server.call("POST", "/payments/checkout", { token, body: { packId: "cp_none" } })).status, 404);
  });

  test("a purchase that fails takes nothing", async () => {
    const { token } = await server.register("Frugal");
    await server.call("POST", "/icons/purchase", { token, body: { icon_id: "pi_bolt", currency: "premium" } });
    await server.call("POST", "/icons/purchase", { token, body: { icon_id: "pi_thorn", currency: "soft" } });
    const me = (await server.call("GET", "/me", { token })).body;
    assert.deepEqual(me.currency, { soft: 500, premium: 0 });
    assert.deepEqual(me.ownedIconIds, ["pi_default", "pi_rune", "pi_lozenge"]);
  });

  test("equips owned icons only", async () => {
    const { token } = await server.register("Equipper");
    const equipped = await server.call("POST", "/icons/equip", { token, body: { icon_id: "pi_rune" } });
    assert.equal(equipped.body.iconId, "pi_rune");
    assert.equal((await server.call("POST", "/icons/equip", { token, body: { icon_id: "pi_crown" } })).status, 403);
    assert.equal((await server.call("POST", "/icons/equip", { token, body: {} })).status, 400);
  });
});

describe("content", () => {
  test("is public, and personal for a signed-in caller", async () => {
    for (const path of [
      "/news",
      "/icons",
      "/champions",
      "/shop",
      "/summoner-spells",
      "/quests/daily",
      "/payments/packs",
    ]) {
      const reply = await server.call("GET", path);
      assert.equal(reply.status, 200, path);
      assert.ok(Array.isArray(reply.body) && reply.body.length > 0, path);
    }
    const guestChampions = (await server.call("GET", "/champions")).body;
    assert.ok(guestChampions.every((champion: any) => champion.owned === false));

    const { token } = await server.register("Quester");
    const champions = (await server.call("GET", "/champions", { token })).body;
    assert.deepEqual(
      champions.filter((champion: any) => champion.owned).map((champion: any) => champion.id),
      ["ch_ivywarden"],
    );
    const shop = (await server.call("GET", "/shop", { token })).body;
    assert.equal(shop.find((item: any) => item.id === "si_ivywarden").owned, true);
    assert.ok(shop.every((item: any) => !("grantsChampionId" in item)));

    draws = [0.1];
    const match = (await finish(token)).body.match_result as Match;
    const quests = (await server.call("GET", "/quests/daily", { token })).body;
    assert.equal(quests.find((quest: any) => quest.id === "dq_kda").progress, match.kda.deaths === 0 ? 1 : 0);
    assert.equal(
      quests.find((quest: any) => quest.id === "dq_win3").progress,
      0,
      "normal wins do not count for ranked",
    );
  });

  test("credit purchases are refused without a payment provider", async () => {
    const paid = await startServer({ devPayments: false });
    const { token } = await paid.register("Payer");
    const reply = await paid.call("POST", "/payments/checkout", { token, body: { packId: "cp_starter" } });
    assert.equal(reply.status, 503);
    assert.equal((await paid.call("GET", "/me", { token })).body.currency.premium, 0);
  });
});

describe("protocol", () => {
  test("CORS admits the launcher page and the development server only", async () => {
    for (const origin of ["quillmere://localhost", "http://localhost:5173"]) {
      const preflight = await fetch(`${server.baseUrl}/me`, {
        method: "OPTIONS",
        headers: {
          Origin: origin,
          "Access-Control-Request-Method": "GET",
          "Access-Control-Request-Headers": "authorization",
        },
      });
      assert.equal(preflight.status, 204);
      assert.equal(preflight.headers.get("access-control-allow-origin"), origin);
      assert.match(preflight.headers.get("access-control-allow-headers") ?? "", /Authorization/);
      const actual = await fetch(`${server.baseUrl}/news`, { headers: { Origin: origin } });
      assert.equal(actual.headers.get("access-control-allow-origin"), origin);
    }
    const foreign = await fetch(`${server.baseUrl}/me`, {
      method: "OPTIONS",
      headers: { Origin: "https://evil.example" },
    });
    assert.equal(foreign.headers.get("access-control-allow-origin"), null);
  });

  test("unknown operations and wrong methods answer with an error body", async () => {
    const unknown = await server.call("GET", "/nowhere");
    assert.equal(unknown.status, 404);
    assert.equal(unknown.body.error, "not_found");
    const wrongMethod = await server.call("PUT", "/me");
    assert.equal(wrongMethod.status, 405);
    const { token } = await server.register("Bulky");
    const huge = await server.call("PATCH", "/me", { token, rawBody: JSON.stringify({ bio: "x".repeat(70_000) }) });
    assert.equal(huge.status, 413);
  });
});
