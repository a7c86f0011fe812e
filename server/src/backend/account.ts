import type { AuthResult, User } from "@quillmere/common/records";
import { AttemptLimiter } from "./attemptLimiter.ts";
import { STARTER_CHAMPION_IDS, STARTER_ICON_ID, STARTER_ICON_IDS, STARTING_SOFT_CURRENCY } from "./catalogue.ts";
import type { Context } from "./context.ts";
import { ApiError, Fields, type Router, badRequest, conflict, unauthorized } from "./http.ts";
import { deliverMail } from "./outbox.ts";
import { departParty, partyMatesOf } from "./party.ts";
import { digestToken, hashPassword, newId, newSecretToken, verifyAgainstDecoy, verifyPassword } from "./secrets.ts";
import { createSession, revokeSessions, signedIn } from "./sessions.ts";
import { type UserRow, loadUser } from "./users.ts";

const USERNAME_PATTERN = /^[\p{L}\p{N}_-]{3,20}$/u;
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+$/;
const PASSWORD_LIMITS = { min: 6, max: 1024, trim: false };
const RESET_TOKEN_LIFETIME_MS = 30 * 60 * 1000;
const SIGN_IN_WINDOW_MS = 15 * 60 * 1000;
/** Failed sign-ins allowed per e-mail address, and per client address, in each window. */
const FAILURES_PER_EMAIL = 5;
const FAILURES_PER_ADDRESS = 20;
const REGIONS = ["", "eu", "na", "ap"] as const;
const LANGUAGES = ["", "en", "fr", "de", "es", "zh"] as const;

function readEmail(fields: Fields): string {
  const email = fields.text("email", { min: 3, max: 254 }).toLowerCase();
  if (!EMAIL_PATTERN.test(email)) throw badRequest('"email" is not an e-mail address.');
  return email;
}

export function registerAccountRoutes(router: Router, ctx: Context) {
  const failuresByEmail = new AttemptLimiter(FAILURES_PER_EMAIL, SIGN_IN_WINDOW_MS, () => ctx.now());
  const failuresByAddress = new AttemptLimiter(FAILURES_PER_ADDRESS, SIGN_IN_WINDOW_MS, () => ctx.now());

  router.add("POST", "/auth/register", async (request): Promise<AuthResult> => {
    const fields = new Fields(request.body);
    const email = readEmail(fields);
    const username = fields.text("username", { min: 3, max: 20 }).normalize("NFC");
    if (!USERNAME_PATTERN.test(username)) {
      throw badRequest('"username" may hold only letters, digits, "_" and "-" (3 to 20 of them).');
    }
    const password = fields.text("password", PASSWORD_LIMITS);
    const taken = () => {
      if (ctx.db.prepare("SELECT 1 FROM users WHERE email = ?").get(email)) throw conflict("That e-mail address is already registered.");
      if (ctx.db.prepare("SELECT 1 FROM users WHERE username = ?").get(username)) throw conflict("That user name is taken.");
    };
    taken();
    const passwordHash = await hashPassword(password);
    const userId = newId("usr");
    const token = ctx.db.transaction(() => {
      // Checked again: another registration may have taken the name while the password was hashed.
      taken();
      ctx.db
        .prepare("INSERT INTO users (id, email, username, password_hash, soft, icon_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .run(userId, email, username, passwordHash, STARTING_SOFT_CURRENCY, STARTER_ICON_ID, ctx.iso());
      const ownIcon = ctx.db.prepare("INSERT INTO owned_icons (user_id, icon_id) VALUES (?, ?)");
      for (const iconId of STARTER_ICON_IDS) ownIcon.run(userId, iconId);
      const ownChampion = ctx.db.prepare("INSERT INTO owned_champions (user_id, champion_id) VALUES (?, ?)");
      for (const championId of STARTER_CHAMPION_IDS) ownChampion.run(userId, championId);
      return createSession(ctx, userId);
    })();
    return { token, user: loadUser(ctx, userId) };
  });

  router.add("POST", "/auth/login", async (request): Promise<AuthResult> => {
    const fields = new Fields(request.body);
    const email = fields.text("email", { max: 254 }).toLowerCase();
    const password = fields.text("password", { max: PASSWORD_LIMITS.max, trim: false });
    const wait = Math.max(failuresByEmail.retryAfterSec(email), failuresByAddress.retryAfterSec(request.remoteAddress));
    if (wait > 0) {
      throw new ApiError(
        429,
        "rate_limited",
        `Too many failed sign-ins. Try again in ${Math.ceil(wait / 60)} minute(s).`,
        { "Retry-After": String(wait) },
      );
    }
    const row = ctx.db.prepare("SELECT id, password_hash FROM users WHERE email = ?").get(email) as
      | Pick<UserRow, "id" | "password_hash">
      | undefined;
    const valid = row ? await verifyPassword(password, row.password_hash) : (await verifyAgainstDecoy(password), false);
    if (!row || !valid) {
      failuresByEmail.record(email);
      failuresByAddress.record(request.remoteAddress);
      throw unauthorized("Wrong e-mail or password.");
    }
    failuresByEmail.clear(email);
    return { token: createSession(ctx, row.id), user: loadUser(ctx, row.id) };
  });

  router.add("POST", "/auth/forgot-password", (request) => {
    const email = readEmail(new Fields(request.body));
    const row = ctx.db.prepare("SELECT id, email FROM users WHERE email = ?").get(email) as Pick<UserRow, "id" | "email"> | undefined;
    // The answer is the same whether or not the address has an account, so that it reveals none.
    if (!row) return;
    const token = newSecretToken();
    ctx.db
      .prepare("INSERT INTO reset_tokens (token_hash, user_id, expires_at) VALUES (?, ?, ?)")
      .run(digestToken(token), row.id, ctx.now() + RESET_TOKEN_LIFETIME_MS);
    const link = new URL(ctx.options.resetLinkBase);
    link.searchParams.set("token", token);
    deliverMail(
      ctx.options.dataDir,
      {
        to: row.email,
        subject: "Reset your Quillmere password",
        text: [
          "Someone asked to reset the password of your Quillmere account.",
          "",
          `Open this link within 30 minutes to choose a new one: ${link.href}`,
          "",
          "If it was not you, ignore this message: your password stays as it is.",
        ].join("\r\n"),
      },
      new Date(ctx.now()),
    );
  });

  router.add("POST", "/auth/reset-password", async (request) => {
    const fields = new Fields(request.body);
    const token = fields.text("token", { max: 200 });
    const newPassword = fields.text("new_password", PASSWORD_LIMITS);
    const passwordHash = await hashPassword(newPassword);
    const userId = ctx.db.transaction(() => {
      const row = ctx.db
        .prepare("SELECT user_id FROM reset_tokens WHERE token_hash = ? AND used = 0 AND expires_at > ?")
        .get(digestToken(token), ctx.now()) as { user_id: string } | undefined;
      if (!row) throw badRequest("This reset link is invalid, already used or expired. Ask for a new one.");
      // One reset ends every outstanding link of the account, and every session signed in with the old password.
      ctx.db.prepare("UPDATE reset_tokens SET used = 1 WHERE user_id = ?").run(row.user_id);
      ctx.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(passwordHash, row.user_id);
      return row.user_id;
    })();
    revokeSessions(ctx, userId);
  });

  router.add("GET", "/me", signedIn(ctx, (_request, { userId }) => loadUser(ctx, userId)));

  router.add(
    "PATCH",
    "/me",
    signedIn(ctx, (request, { userId }): User => {
      const fields = new Fields(request.body);
      ctx.db.transaction(() => {
        if (fields.has("bio")) ctx.db.prepare("UPDATE users SET bio = ? WHERE id = ?").run(fields.text("bio", { min: 0, max: 280 }), userId);
        if (fields.has("region")) ctx.db.prepare("UPDATE users SET region = ? WHERE id = ?").run(fields.oneOf("region", REGIONS), userId);
        if (fields.has("language")) {
          ctx.db.prepare("UPDATE users SET language = ? WHERE id = ?").run(fields.oneOf("language", LANGUAGES), userId);
        }
      })();
      return loadUser(ctx, userId);
    }),
  );

  router.add(
    "DELETE",
    "/me",
    signedIn(ctx, (_request, { userId }) => {
      const friends = ctx.db.prepare("SELECT friend_id FROM friendships WHERE user_id = ?").pluck().all(userId) as string[];
      const partyMates = ctx.db.transaction(() => {
        const mates = departParty(ctx, userId, false);
        ctx.db.prepare("DELETE FROM users WHERE id = ?").run(userId);
        return mates;
      })();
      ctx.realtime.disconnect(userId);
      ctx.realtime.push(friends, { type: "friend_removed", otherId: userId });
      ctx.realtime.push(partyMates, { type: "party_update" });
    }),
  );

  router.add(
    "POST",
    "/me/password",
    signedIn(ctx, async (request, { userId, tokenHash }) => {
      const fields = new Fields(request.body);
      const current = fields.text("current_password", { max: PASSWORD_LIMITS.max, trim: false });
      const next = fields.text("new_password", PASSWORD_LIMITS);
      const stored = ctx.db.prepare("SELECT password_hash FROM users WHERE id = ?").pluck().get(userId) as string;
      if (!(await verifyPassword(current, stored))) throw unauthorized("The current password is wrong.");
      ctx.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(await hashPassword(next), userId);
      // Other devices signed in with the old password are signed out; this one stays.
      revokeSessions(ctx, userId, tokenHash);
    }),
  );

  router.add(
    "POST",
    "/me/client-version",
    signedIn(ctx, (request, { userId }) => {
      const version = new Fields(request.body).text("version", { max: 64 });
      ctx.db.prepare("UPDATE users SET client_version = ? WHERE id = ?").run(version, userId);
      ctx.realtime.push(partyMatesOf(ctx, userId), { type: "party_update" });
    }),
  );
}
