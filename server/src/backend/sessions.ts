import type { Context } from "./context.ts";
import { type ApiRequest, type Handler, unauthorized } from "./http.ts";
import { digestToken, newSecretToken } from "./secrets.ts";

const SESSION_LIFETIME_MS = 30 * 24 * 60 * 60 * 1000;

export interface Session {
  userId: string;
  tokenHash: string;
}

export function createSession(ctx: Context, userId: string): string {
  const token = newSecretToken();
  ctx.db
    .prepare("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
    .run(digestToken(token), userId, ctx.iso(), ctx.now() + SESSION_LIFETIME_MS);
  return token;
}

export function sessionForToken(ctx: Context, token: string): Session | null {
  const tokenHash = digestToken(token);
  const row = ctx.db.prepare("SELECT user_id, expires_at FROM sessions WHERE token_hash = ?").get(tokenHash) as
    | { user_id: string; expires_at: number }
    | undefined;
  if (!row || row.expires_at <= ctx.now()) return null;
  return { userId: row.user_id, tokenHash };
}

function bearerToken(request: ApiRequest): string | null {
  const header = request.headers.authorization;
  const match = header ? /^Bearer ([^\s]+)$/i.exec(header.trim()) : null;
  return match ? match[1]! : null;
}

/** The caller's session when a valid token came with the request; a bad or missing one means a guest. */
export function optionalSession(ctx: Context, request: ApiRequest): Session | null {
  const token = bearerToken(request);
  return token ? sessionForToken(ctx, token) : null;
}

/** Wraps a handler that needs a signed-in caller. */
export function signedIn(ctx: Context, handler: (request: ApiRequest, session: Session) => unknown): Handler {
  return (request) => {
    const session = optionalSession(ctx, request);
    if (!session) throw unauthorized("Sign in again: the session is missing, expired or revoked.");
    return handler(request, session);
  };
}

/** Ends every session of a user except `keepHash`, closing their sockets too. */
export function revokeSessions(ctx: Context, userId: string, keepHash: string | null = null) {
  const hashes = ctx.db
    .prepare("SELECT token_hash FROM sessions WHERE user_id = ? AND token_hash IS NOT ?")
    .pluck()
    .all(userId, keepHash) as string[];
  ctx.db.prepare("DELETE FROM sessions WHERE user_id = ? AND token_hash IS NOT ?").run(userId, keepHash);
  ctx.realtime.disconnect(userId, new Set(hashes));
}
