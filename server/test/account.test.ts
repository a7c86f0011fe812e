import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { startServer } from "./helpers.ts";

const server = await startServer();

function outboxFiles(): string[] {
  try {
    return readdirSync(path.join(server.dataDir, "outbox")).map((name) => path.join(server.dataDir, "outbox", name));
  } catch {
    return [];
  }
}

/** Asks for a reset link and answers the token from the e-mail that landed in the outbox. */
async function requestResetToken(email: string): Promise<string> {
  const before = new Set(outboxFiles());
  assert.equal((await server.call("POST", "/auth/forgot-password", { body: { email } })).status, 204);
  // The e-mail is written after the answer, which reveals nothing about the address.
  let added: string[] = [];
  for (let tries = 0; tries < 200 && added.length === 0; tries += 1) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    added = outboxFiles().filter((file) => !before.has(file));
  }
  assert.equal(added.length, 1);
  const match = /quillmere:\/\/localhost\/reset\?token=([A-Za-z0-9_-]+)/.exec(readFileSync(added[0]!, "utf8"));
  assert.ok(match, "the e-mail carries a reset link");
  return match[1]!;
}

describe("registration", () => {
  test("creates a starter account with a working session", async () => {
    const { token, user } = await server.register("Rowan");
    assert.equal(user.username, "Rowan");
    assert.deepEqual(user.currency, { soft: 500, premium: 0 });
    assert.deepEqual(user.rank, { tier: "unranked", division: 4, lp: 0 });
    assert.deepEqual(user.ownedIconIds, ["pi_default", "pi_rune", "pi_lozenge"]);
    const me = await server.call("GET", "/me", { token });
    assert.equal(me.status, 200);
    assert.deepEqual(me.body, user);
  });

  test("refuses a taken e-mail or name, whatever their case", async () => {
    await server.register("Taken");
    const cases = [
      { email: "TAKEN@example.test", username: "Other1", message: /e-mail/ },
      { email: "other@example.test", username: "tAkEn", message: /user name/ },
    ];
    for (const { email, username, message } of cases) {
      const reply = await server.call("POST", "/auth/register", { body: { email, username, password: "secret1" } });
      assert.equal(reply.status, 409);
      assert.equal(reply.body.error, "conflict");
      assert.match(reply.body.message, message);
    }
  });

  test("answers bad input with 400 and a message naming the field", async () => {
    const valid = { email: "fresh@example.test", username: "Fresh", password: "secret1" };
    const cases: [unknown, RegExp][] = [
      [{ ...valid, email: "no-at-sign" }, /email/],
      [{ ...valid, username: "ab" }, /username/],
      [{ ...valid, username: "has space" }, /username/],
      [{ ...valid, password: "short" }, /password/],
      [{ ...valid, password: 123456 }, /password/],
      [[1, 2], /JSON object/],
    ];
    for (const [body, message] of cases) {
      const reply = await server.call("POST", "/auth/register", { body });
      assert.equal(reply.status, 400, JSON.stringify(body));
      assert.equal(reply.body.error, "bad_request");
      assert.match(reply.body.message, message);
    }
    const malformed = await server.call("POST", "/auth/register", { rawBody: "{not json" });
    assert.equal(malformed.status, 400);
    assert.match(malformed.body.message, /not valid JSON/);
  });
});

describe("sign-in", () => {
  test("accepts the right password and refuses a wrong one", async () => {
    const { email, user } = await server.register("Signer", "correct-horse");
    const ok = await server.call("POST", "/auth/login", {
      body: { email: email.toUpperCase(), password: "correct-horse" },
    });
    assert.equal(ok.status, 200);
    assert.equal(ok.body.user.id, user.id);
    assert.equal((await server.call("GET", "/me", { token: ok.body.token })).status, 200);

    for (const body of [
      { email, password: "wrong" },
      { email: "nobody@example.test", password: "correct-horse" },
    ]) {
      const refused = await server.call("POST", "/auth/login", { body });
      assert.equal(refused.status, 401);
      assert.deepEqual(refused.body, { error: "unauthorized", message: "Wrong e-mail or password." });
    }
  });

  test("is rate limited per e-mail after five failures, even for the right password, until the window ends", async () => {
    const { email } = await server.register("Guessed", "real-password");
    for (let attempt = 0; attempt < 5; attempt += 1) {
      assert.equal(
        (await server.call("POST", "/auth/login", { body: { email, password: `guess${attempt}` } })).status,
        401,
      );
    }
    const limited = await server.call("POST", "/auth/login", { body: { email, password: "real-password" } });
    assert.equal(limited.status, 429);
    assert.equal(limited.body.error, "rate_limited");
    assert.ok(Number(limited.headers.get("retry-after")) > 0);

    server.clock.now += 15 * 60 * 1000;
    assert.equal(
      (await server.call("POST", "/auth/login", { body: { email, password: "real-password" } })).status,
      200,
    );
  });

  test("refuses missing, malformed, tampered and unknown tokens", async () => {
    const { token } = await server.register("Holder");
    const tampered = token.slice(0, -1) + (token.endsWith("A") ? "B" : "A");
    for (const authorization of [undefined, "Bearer", `Basic ${token}`, `Bearer ${tampered}`, "Bearer unknown"]) {
      const response = await fetch(`${server.baseUrl}/me`, {
        headers: authorization ? { Authorization: authorization } : {},
      });
      assert.equal(response.status, 401, String(authorization));
      assert.equal(((await response.json()) as { error: string }).error, "unauthorized");
    }
  });

  test("sessions expire after thirty days", async () => {
    const { token } = await server.register("Sleeper");
    server.clock.now += 31 * 24 * 60 * 60 * 1000;
    assert.equal((await server.call("GET", "/me", { token })).status, 401);
  });
});

describe("password change", () => {
  test("needs the current password, then signs out every other session", async () => {
    const { token, email } = await server.register("Changer", "old-password");
    const other = await server.call("POST", "/auth/login", { body: { email, password: "old-password" } });

    const wrong = await server.call("POST", "/me/password", {
      token,
      body: { current_password: "not-it", new_password: "new-password" },
    });
    assert.equal(wrong.status, 403);
    const tooShort = await server.call("POST", "/me/password", {
      token,
      body: { current_password: "old-password", new_password: "short" },
    });
    assert.equal(tooShort.status, 400);

    const changed = await server.call("POST", "/me/password", {
      token,
      body: { current_password: "old-password", new_password: "new-password" },
    });
    assert.equal(changed.status, 204);
    assert.equal((await server.call("GET", "/me", { token })).status, 200);
    assert.equal((await server.call("GET", "/me", { token: other.body.token })).status, 401);
    assert.equal((await server.call("POST", "/auth/login", { body: { email, password: "new-password" } })).status, 200);
  });
});

describe("password reset", () => {
  test("mails a private, single-use link that sets the password and signs out old sessions", async () => {
    const { token: oldSession, email } = await server.register("Forgetful", "first-password");
    const resetToken = await requestResetToken(email);
    const mail = outboxFiles().find((file) => readFileSync(file, "utf8").includes(resetToken))!;
    assert.equal(statSync(mail).mode & 0o777, 0o600);
    assert.match(readFileSync(mail, "utf8"), new RegExp(`^To: ${email}`, "m"));

    const reset = await server.call("POST", "/auth/reset-password", {
      body: { token: resetToken, new_password: "second-password" },
    });
    assert.equal(reset.status, 204);
    assert.equal((await server.call("GET", "/me", { token: oldSession })).status, 401);
    assert.equal(
      (await server.call("POST", "/auth/login", { body: { email, password: "second-password" } })).status,
      200,
    );

    const reused = await server.call("POST", "/auth/reset-password", {
      body: { token: resetToken, new_password: "third-password" },
    });
    assert.equal(reused.status, 400);
    assert.match(reused.body.message, /invalid, already used or expired/);
  });

  test("a link expires after thirty minutes, and one reset ends every other link", async () => {
    const { email } = await server.register("Tardy");
    const expiring = await requestResetToken(email);
    server.clock.now += 30 * 60 * 1000;
    const late = await server.call("POST", "/auth/reset-password", {
      body: { token: expiring, new_password: "whatever1" },
    });
    assert.equal(late.status, 400);

    const first = await requestResetToken(email);
    const second = await requestResetToken(email);
    server.clock.now += 29 * 60 * 1000;
    assert.equal(
      (await server.call("POST", "/auth/reset-password", { body: { token: second, new_password: "whatever2" } }))
        .status,
      204,
    );
    assert.equal(
      (await server.call("POST", "/auth/reset-password", { body: { token: first, new_password: "whatever3" } })).status,
      400,
    );
  });

  test("answers an unknown address like a known one and sends nothing", async () => {
    const before = outboxFiles().length;
    const reply = await server.call("POST", "/auth/forgot-password", { body: { email: "stranger@example.test" } });
    assert.equal(reply.status, 204);
    assert.equal(outboxFiles().length, before);
    assert.equal((await server.call("POST", "/auth/forgot-password", { body: { email: "x" } })).status, 400);
  });
});

describe("profile", () => {
  test("edits bio, region and language, with empty text clearing a field", async () => {
    const { token } = await server.register("Editor");
    const edited = await server.call("PATCH", "/me", {
      token,
      body: { bio: "Walls first.", region: "na", language: "fr" },
    });
    assert.equal(edited.status, 200);
    assert.equal(edited.body.bio, "Walls first.");
    assert.equal(edited.body.region, "na");
    assert.equal(edited.body.language, "fr");

    const cleared = await server.call("PATCH", "/me", { token, body: { bio: "", region: "", language: "" } });
    assert.equal(cleared.body.bio, undefined);
    assert.equal(cleared.body.region, undefined);

    for (const body of [{ bio: "x".repeat(281) }, { region: "mars" }, { language: "xx" }]) {
      const refused = await server.call("PATCH", "/me", { token, body: { bio: "kept", ...body } });
      assert.equal(refused.status, 400, JSON.stringify(body));
    }
    assert.equal((await server.call("GET", "/me", { token })).body.bio, undefined, "a refused edit changes nothing");
  });

  test("records the client version", async () => {
    const { token } = await server.register("Versioned");
    assert.equal((await server.call("POST", "/me/client-version", { token, body: { version: "1.0.0" } })).status, 204);
    assert.equal((await server.call("POST", "/me/client-version", { token, body: { version: "" } })).status, 400);
  });

  test("deleting the account ends its sessions and frees its name", async () => {
    const { token, email } = await server.register("Leaver", "leaver-pass");
    assert.equal((await server.call("DELETE", "/me", { token })).status, 204);
    assert.equal((await server.call("GET", "/me", { token })).status, 401);
    assert.equal((await server.call("POST", "/auth/login", { body: { email, password: "leaver-pass" } })).status, 401);
    await server.register("Leaver");
  });
});
