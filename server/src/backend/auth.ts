import type { Context } from "./context.ts";
import { deleteOldestSessions, deleteSessions, findSession, insertSession } from "./data/sessions.ts";
import { type ApiRequest, type Handler, unauthorized } from "./http.ts";
import { digestToken, newSecretToken } from "./secrets.ts";

const SESSION_LIFETIME_MS = 30 * 24 * 60 * 60 * 1000;
/**
 * Sessions one player keeps; signing in once more ends the oldest. Signing out sends no request, so a session left
 * behind lives on for its thirty days: the cap bounds what piles up, while leaving room for a player's devices
 * (each holding one session, up to five sockets open at once) and a month of signing out and in again.
 */
export const MAX_SESSIONS_PER_USER = 20;

export interface Session {
  userId: string;
  tokenHash: string;
}

export async function createSession(ctx: Context, userId: string, db = ctx.db): Promise<string> {
  const token = newSecretToken();
  await insertSession(db, {
    tokenHash: digestToken(token),
    userId,
    createdAt: ctx.iso(),
    expiresAt: ctx.now() + SESSION_LIFETIME_MS,
  });
  if ((await deleteOldestSessions(db, userId, MAX_SESSIONS_PER_USER)) > 0) ctx.realtime.sessionsEnded(userId);
  return token;
}

export async function sessionForToken(ctx: Context, token: string): Promise<Session | null> {
  const tokenHash = digestToken(token);
  const row = await findSession(ctx.db, tokenHash);
  if (!row || row.expires_at <= ctx.now()) return null;
  return { userId: row.user_id, tokenHash };
}

function bearerToken(request: ApiRequest): string | null {
  const header = request.headers.authorization;
  const match = header ? /^Bearer ([^\s]+)$/i.exec(header.trim()) : null;
  return match ? match[1]! : null;
}

/** The caller's session when a valid token came with the request; a bad or missing one means a guest. */
export async function optionalSession(ctx: Context, request: ApiRequest): Promise<Session | null> {
  const token = bearerToken(request);
  return token ? sessionForToken(ctx, token) : null;
}

/** Wraps a handler that needs a signed-in caller. */
export function signedIn(ctx: Context, handler: (request: ApiRequest, session: Session) => unknown): Handler {
  return async (request) => {
    const session = await optionalSession(ctx, request);
    if (!session) throw unauthorized("Sign in again: the session is missing, expired or revoked.");
    return handler(request, session);
  };
}

/** Ends every session of a user except `keepHash`, closing their sockets too. */
export async function revokeSessions(ctx: Context, userId: string, keepHash: string | null = null) {
  await deleteSessions(ctx.db, userId, keepHash);
  ctx.realtime.sessionsEnded(userId);
}
