import type { AuthResult, User } from "@quillmere/common/records";
import { createSession, revokeSessions, signedIn } from "../auth.ts";
import { STARTER_CHAMPION_IDS, STARTER_ICON_ID, STARTER_ICON_IDS, STARTING_SOFT_CURRENCY } from "../catalogue.ts";
import type { Context } from "../context.ts";
import {
  type ProfileColumn,
  accountByEmail,
  claimResetToken,
  credentialsByEmail,
  deleteAccount,
  emailTaken,
  insertAccount,
  insertResetToken,
  passwordHashOf,
  resetTokenLive,
  setClientVersion,
  setPasswordHash,
  updateProfile,
  useUpResetTokens,
} from "../data/accounts.ts";
import { AttemptLimiter, DEFAULT_LIMITS, type LimitName } from "../data/attemptLimiter.ts";
import { departParty, partyMatesOf } from "../data/parties.ts";
import { friendIdsOf } from "../data/social.ts";
import { findUserByUsername } from "../data/users.ts";
import { ApiError, Fields, type Router, badRequest, conflict, forbidden, unauthorized } from "../http.ts";
import { deliverMail } from "../outbox.ts";
import { loadUser } from "../players.ts";
import { digestToken, hashPassword, newId, newSecretToken, verifyAgainstDecoy, verifyPassword } from "../secrets.ts";
import { mixesScripts, sameName, usernameKey } from "../usernames.ts";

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
   * Counts the attempt against each of its limits in turn, the widest first, and refuses it at the first one
   * exceeded, so that a client past its own limit adds no window for each e-mail it names. A refused attempt is
   * given back to every limit that counted it, so that one locked e-mail does not use up the limit of the address
   * asking for it, and refusals do not hold back the attempts after them.
   */
  const countAttempt = async (what: string, ...counts: [AttemptLimiter, string][]) => {
    for (const [index, [limit, key]] of counts.entries()) {
      const wait = await limit.take(key);
      if (wait === 0) continue;
      for (const [counted, countedKey] of counts.slice(0, index + 1)) await counted.refund(countedKey);
      throw rateLimited(wait, what);
    }
  };

  router.add("POST", "/auth/register", async (request): Promise<AuthResult> => {
    const fields = new Fields(request.body);
    const email = readEmail(fields);
    const username = fields.text("username", { min: 3, max: 20 }).normalize("NFC");
    if (!USERNAME_PATTERN.test(username)) {
      throw badRequest('"username" may hold only letters, digits, "_" and "-" (3 to 20 of them).');
    }
    if (mixesScripts(username)) {
      throw badRequest('"username" mixes letters of different scripts.', "username_mixed_scripts");
    }
    const key = usernameKey(username);
    const password = fields.text("password", PASSWORD_LIMITS);
    await countAttempt("registrations", [registerPerAddress, request.clientNetwork], [registerPerEmail, email]);
    // Hashed before anything is looked up, so that a taken address costs the same time as a free one.
    const passwordHash = await hashPassword(password);
    const userId = newId("usr");
    const token = await ctx.db.transaction(async (tx) => {
      if (await emailTaken(tx, email)) throw conflict("That e-mail address is already registered.");
      const holder = await findUserByUsername(tx, username, key);
      if (holder && sameName(holder.username, username)) throw conflict("That user name is taken.");
      if (holder) throw conflict("That user name looks too much like one already taken.", "username_lookalike");
      await insertAccount(tx, {
        id: userId,
        email,
        username,
        usernameKey: key,
        passwordHash,
        soft: STARTING_SOFT_CURRENCY,
        iconId: STARTER_ICON_ID,
        ownedIconIds: STARTER_ICON_IDS,
        ownedChampionIds: STARTER_CHAMPION_IDS,
        createdAt: ctx.iso(),
      });
      return createSession(ctx, userId, tx);
    });
    return { token, user: await loadUser(ctx.db, userId) };
  });

  router.add("POST", "/auth/login", async (request): Promise<AuthResult> => {
    const fields = new Fields(request.body);
    const email = fields.text("email", { max: 254 }).toLowerCase();
    const password = fields.text("password", { max: PASSWORD_LIMITS.max, trim: false });
    await countAttempt("sign-in attempts", [signInPerAddress, request.clientNetwork], [signInPerEmail, email]);
    const row = await credentialsByEmail(ctx.db, email);
    const valid = row ? await verifyPassword(password, row.password_hash) : (await verifyAgainstDecoy(password), false);
    if (!row || !valid) throw unauthorized("Wrong e-mail or password.");
    await signInPerEmail.clear(email);
    await signInPerAddress.refund(request.clientNetwork);
    return { token: await createSession(ctx, row.id), user: await loadUser(ctx.db, row.id) };
  });

  router.add("POST", "/auth/forgot-password", async (request) => {
    const email = readEmail(new Fields(request.body));
    await countAttempt("reset requests", [resetMailPerAddress, request.clientNetwork], [resetMailPerEmail, email]);
    // The answer goes out before the address is even looked up, so that neither it nor its timing reveals whether
    // the address has an account.
    ctx.background(() => mailResetLink(email));
  });

  async function mailResetLink(email: string) {
    const row = await accountByEmail(ctx.db, email);
    if (!row) return;
    const token = newSecretToken();
    await insertResetToken(ctx.db, digestToken(token), row.id, ctx.now() + RESET_TOKEN_LIFETIME_MS);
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
    await countAttempt("password resets", [resetPerAddress, request.clientNetwork]);
    const tokenHash = digestToken(token);
    const invalid = () => badRequest("This reset link is invalid, already used or expired. Ask for a new one.");
    // A wrong token is refused before the costly hash, so that guessing tokens costs the server nothing.
    if (!(await resetTokenLive(ctx.db, tokenHash, ctx.now()))) throw invalid();
    const passwordHash = await hashPassword(newPassword);
    const userId = await ctx.db.transaction(async (tx) => {
      const claimed = await claimResetToken(tx, tokenHash, ctx.now());
      if (!claimed) throw invalid();
      // One reset ends every outstanding link of the account, and every session signed in with the old password.
      await useUpResetTokens(tx, claimed);
      await setPasswordHash(tx, claimed, passwordHash);
      return claimed;
    });
    await revokeSessions(ctx, userId);
  });

  router.add(
    "GET",
    "/me",
    signedIn(ctx, (_request, { userId }) => loadUser(ctx.db, userId)),
  );

  router.add(
    "PATCH",
    "/me",
    signedIn(ctx, async (request, { userId }): Promise<User> => {
      const fields = new Fields(request.body);
      const changes: [ProfileColumn, string][] = [];
      if (fields.has("bio")) changes.push(["bio", fields.text("bio", { min: 0, max: 280 })]);
      if (fields.has("region")) changes.push(["region", fields.oneOf("region", REGIONS)]);
      if (fields.has("language")) changes.push(["language", fields.oneOf("language", LANGUAGES)]);
      await updateProfile(ctx.db, userId, changes);
      return loadUser(ctx.db, userId);
    }),
  );

  router.add(
    "DELETE",
    "/me",
    signedIn(ctx, async (_request, { userId }) => {
      const friendIds = await friendIdsOf(ctx.db, userId);
      const partyMates = await ctx.db.transaction(async (tx) => {
        const mates = await departParty(tx, userId, false);
        await deleteAccount(tx, userId);
        return mates;
      });
      ctx.realtime.sessionsEnded(userId);
      ctx.realtime.push(friendIds, { type: "friend_removed", otherId: userId });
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
      await countAttempt("password changes", [passwordChangePerUser, userId]);
      const stored = await passwordHashOf(ctx.db, userId);
      // Not 401: that answer means the session itself is gone, and the page signs out on it.
      if (!stored || !(await verifyPassword(current, stored))) throw forbidden("The current password is wrong.");
      await passwordChangePerUser.clear(userId);
      await setPasswordHash(ctx.db, userId, await hashPassword(next));
      // Other devices signed in with the old password are signed out; this one stays.
      await revokeSessions(ctx, userId, tokenHash);
    }),
  );

  router.add(
    "POST",
    "/me/client-version",
    signedIn(ctx, async (request, { userId }) => {
      const version = new Fields(request.body).text("version", { max: 64 });
      await setClientVersion(ctx.db, userId, version);
      ctx.realtime.push(await partyMatesOf(ctx.db, userId), { type: "party_update" });
    }),
  );
}
