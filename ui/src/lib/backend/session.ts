import { UserSchema } from "@quillmere/common/records";
import * as v from "valibot";
import type { User } from "./types";

export const TOKEN_KEY = "quillmere.auth.token";
export const USER_KEY = "quillmere.auth.user";

export function readStoredToken(): string | null {
  return localStorage.getItem(TOKEN_KEY);
}

/**
 * Parses a stored user record; anything that is not a whole user counts as no user. A record stored by an older
 * page or damaged by hand must not reach the screens, which read every field of it.
 */
export function parseStoredUser(raw: string | null): User | null {
  if (raw === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  const parsed = v.safeParse(UserSchema, value);
  return parsed.success ? parsed.output : null;
}

export function readStoredUser(): User | null {
  return parseStoredUser(localStorage.getItem(USER_KEY));
}

export function storeSignIn(token: string, user: User): void {
  localStorage.setItem(TOKEN_KEY, token);
  localStorage.setItem(USER_KEY, JSON.stringify(user));
}

export function storeUser(user: User): void {
  localStorage.setItem(USER_KEY, JSON.stringify(user));
}

export function clearStoredSignIn(): void {
  localStorage.removeItem(TOKEN_KEY);
  localStorage.removeItem(USER_KEY);
}
