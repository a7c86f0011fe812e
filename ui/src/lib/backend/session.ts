import type { User } from "./types";

export const TOKEN_KEY = "quillmere.auth.token";
export const USER_KEY = "quillmere.auth.user";

export function readStoredToken(): string | null {
  return localStorage.getItem(TOKEN_KEY);
}

/** Parses a stored user record; anything that is not a JSON object counts as no user. */
export function parseStoredUser(raw: string | null): User | null {
  if (raw === null) return null;
  try {
    const value: unknown = JSON.parse(raw);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as User) : null;
  } catch {
    return null;
  }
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
