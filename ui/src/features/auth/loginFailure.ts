import type { ErrorReason } from "@quillmere/common/records";
import { errorCode, errorMessage, errorReason, errorStatus } from "@/lib/backend";

export type LoginMode = "signIn" | "signUp";

export type LoginErrorKey =
  | "login.errorInvalidCredentials"
  | "login.errorGeneric"
  | "login.errorRateLimited"
  | "login.errorTaken"
  | "login.errorMixedScripts"
  | "login.errorLookalike"
  | "login.errorShortPassword"
  | "login.errorMismatch"
  | "login.errorShortUsername";

/** A catalogue key, kept as a key so that it follows a language change, or the backend's own text. */
export type LoginError = { key: LoginErrorKey } | { text: string };

const REASON_KEYS: Record<ErrorReason, LoginErrorKey> = {
  username_mixed_scripts: "login.errorMixedScripts",
  username_lookalike: "login.errorLookalike",
};

/**
 * What to tell the player about a failed sign-in or registration: by the backend's reason, else by its code, else
 * by status.
 */
export function loginFailure(error: unknown, mode: LoginMode): LoginError {
  const reason = errorReason(error);
  if (reason !== undefined && Object.hasOwn(REASON_KEYS, reason)) return { key: REASON_KEYS[reason as ErrorReason] };
  switch (errorCode(error)) {
    case "unauthorized":
      return { key: mode === "signIn" ? "login.errorInvalidCredentials" : "login.errorGeneric" };
    case "rate_limited":
      return { key: "login.errorRateLimited" };
    case "conflict":
      return { key: "login.errorTaken" };
    case "bad_request": {
      const message = errorMessage(error);
      return message ? { text: message } : { key: "login.errorGeneric" };
    }
  }
  const status = errorStatus(error);
  if (status === 401 && mode === "signIn") return { key: "login.errorInvalidCredentials" };
  if (status === 429) return { key: "login.errorRateLimited" };
  if (status === 409) return { key: "login.errorTaken" };
  return { key: "login.errorGeneric" };
}

interface Registration {
  username: string;
  password: string;
  confirm: string;
}

/** The checks made before a registration is sent, in the order the player should fix them. */
export function registrationProblem({ username, password, confirm }: Registration): LoginErrorKey | null {
  if (password.length < 6) return "login.errorShortPassword";
  if (confirm !== password) return "login.errorMismatch";
  if (username.trim().length < 3) return "login.errorShortUsername";
  return null;
}
