import type { AuthResult, User } from "@quillmere/common/records";
import { AttemptLimiter, DEFAULT_LIMITS, type LimitName } from "./attemptLimiter.ts";
import { STARTER_CHAMPION_IDS, STARTER_ICON_ID, STARTER_ICON_IDS, STARTING_SOFT_CURRENCY } from "./catalogue.ts";
import type { Context } from "./context.ts";
import { ApiError, Fields, type Router, badRequest, conflict, forbidden, unauthorized } from "./http.ts";
import { deliverMail } from "./outbox.ts";
import { departParty, partyMatesOf } from "./party.ts";
import { digestToken, hashPassword, newId, newSecretToken, verifyAgainstDecoy, verifyPassword } from "./secrets.ts";
import { createSession, revokeSessions, signedIn } from "./sessions.ts";
import { type UserRow, loadUser } from "./users.ts";

const USERNAME_PATTERN = /^[\p{L}\p{N}_-]{3,20}$/u;
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+$/;
const PASSWORD_LIMITS = { min: 6, max: 1024, trim: false };
const RESET_TOKEN_LIFETIME_MS = 30 * 60 * 1000;
const REGIONS = ["", "eu", "na", "ap"] as const;
const LANGUAGES = ["", "en", "fr", "de", "es", "zh"] as const;

function readEmail(fields: Fields): string {
  const email = fields.text("email", { min: 3, max: 254 }).toLowerCase();
  if (!EMAIL_PATTERN.test(email)) throw badRequest('"email" is not an e-mail address.');
  return email;
}

function rateLimited(waitSec: number, what: string): ApiError {
  return new ApiError(429, "rate_limited", `Too many ${what}. Try again in ${Math.ceil(waitSec / 60)} minute(s).`, {
    "Retry-After": String(waitSec),
  });
}

export function registerAccountRoutes(router: Router, ctx: Context) {
  const limiter = (name: LimitName) =>
    new AttemptLimiter(ctx.db, name, ctx.options.limits?.[name] ?? DEFAULT_LIMITS[name], () => ctx.now());
  const signInPerEmail = limiter("signInPerEmail");
  const signInPerAddress = limiter("signInPerAddress");
  const registerPerEmail = limiter("registerPerEmail");
  const registerPerAddress = limiter("registerPerAddress");
  const resetMailPerEmail = limiter("resetMailPerEmail");
  const resetMailPerAddress = limiter("resetMailPerAddress");
  const resetPerAddress = limiter("resetPerAddress");
  const passwordChangePerUser = limiter("passwordChangePerUser");

  /**
   * Counts the attempt against each of its limits and refuses it when one is exceeded. A refused attempt is given
   * back to the limits it was within, so that one locked key does not use up the others.
   */
  const countAttempt = (what: string, ...counts: [AttemptLimiter, string][]) => {
    const waits = counts.map(([limit, key]) => limit.take(key));
    const wait = Math.max(...waits);
    if (wait === 0) return;
    counts.forEach(([limit, key], index) => waits[index] === 0 && limit.refund(key));
    throw rateLimited(wait, what);
  };

  router.add("POST", "/auth/register", async (request): Promise<AuthResult> => {
    const fields = new Fields(request.body);
    const email = readEmail(fields);
    const username = fields.text("username", { min: 3, max: 20 }).normalize("NFC");
    if (!USERNAME_PATTERN.test(username)) {
      throw badRequest('"username" may hold only letters, digits, "_" and "-" (3 to 20 of them).');
    }
    const password = fields.text("password", PASSWORD_LIMITS);
    countAttempt("registrations", [registerPerEmail, email], [registerPerAddress, request.remoteAddress]);
    // Hashed before anything is looked up, so that a taken address costs the same time as a free one.
    const passwordHash = await hashPassword(password);
    const userId = newId("usr");
    const token = ctx.db.transaction(() => {
      if (ctx.db.prepare("SELECT 1 FROM users WHERE email = ?").get(email)) throw conflict("That e-mail address is already registered.");
      if (ctx.db.prepare("SELECT 1 FROM users WHERE username = ?").get(username)) throw conflict("That user name is taken.");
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
    countAttempt("sign-in attempts", [signInPerEmail, email], [signInPerAddress, request.remoteAddress]);
    const row = ctx.db.prepare("SELECT id, password_hash FROM users WHERE email = ?").get(email) as
      | Pick<UserRow, "id" | "password_hash">
      | undefined;
    const valid = row ? await verifyPassword(password, row.password_hash) : (await verifyAgainstDecoy(password), false);
    if (!row || !valid) throw unauthorized("Wrong e-mail or password.");
    signInPerEmail.clear(email);
    signInPerAddress.refund(request.remoteAddress);
    return { token: createSession(ctx, row.id), user: loadUser(ctx, row.id) };
  });

  router.add("POST", "/auth/forgot-password", (request) => {
    const email = readEmail(new Fields(request.body));
    countAttempt("reset requests", [resetMailPerEmail, email], [resetMailPerAddress, request.remoteAddress]);
    // The answer goes out before the address is even looked up, so that neither it nor its timing reveals whether
    // the address has an account.
    ctx.background(() => mailResetLink(email));
  });

  function mailResetLink(email: string) {
    const row = ctx.db.prepare("SELECT id, email FROM users WHERE email = ?").get(email) as Pick<UserRow, "id" | "email"> | undefined;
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
  }

  router.add("POST", "/auth/reset-password", async (request) => {
    const fields = new Fields(request.body);
    const token = fields.text("token", { max: 200 });
    const newPassword = fields.text("new_password", PASSWORD_LIMITS);
    countAttempt("password resets", [resetPerAddress, request.remoteAddress]);
    const tokenHash = digestToken(token);
    const liveToken = "SELECT user_id FROM reset_tokens WHERE token_hash = ? AND used = 0 AND expires_at > ?";
    const invalid = () => badRequest("This reset link is invalid, already used or expired. Ask for a new one.");
    // A wrong token is refused before the costly hash, so that guessing tokens costs the server nothing.
    if (!ctx.db.prepare(liveToken).get(tokenHash, ctx.now())) throw invalid();
    const passwordHash = await hashPassword(newPassword);
    const userId = ctx.db.transaction(() => {
      // Checked again: the link may have been used, or have expired, while the password was hashed.
      const row = ctx.db.prepare(liveToken).get(tokenHash, ctx.now()) as { user_id: string } | undefined;
      if (!row) throw invalid();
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
      countAttempt("password changes", [passwordChangePerUser, userId]);
      const stored = ctx.db.prepare("SELECT password_hash FROM users WHERE id = ?").pluck().get(userId) as string;
      // Not 401: that answer means the session itself is gone, and the page signs out on it.
      if (!(await verifyPassword(current, stored))) throw forbidden("The current password is wrong.");
      passwordChangePerUser.clear(userId);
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
