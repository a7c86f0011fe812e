/** Raised by the mock for operations that only a real backend can carry out. */
export const BACKEND_REQUIRED = "friend_requests_require_backend";
/** Raised by the mock when asked to sell an icon; the shop then completes the purchase locally. */
export const MOCK_PURCHASE_UNSUPPORTED = "mock_purchase_unsupported";

/** How long a request to the backend may take, its answer's body included, before it is abandoned. */
export const REQUEST_TIMEOUT_MS = 20_000;

/** A request that the backend did not finish answering within the time limit; it has been cancelled. */
export class RequestTimeoutError extends Error {
  constructor(path: string) {
    super(`no answer from ${path} within ${REQUEST_TIMEOUT_MS / 1000} s`);
    this.name = "RequestTimeoutError";
  }
}

/** A success answer that is not the record the operation promises: not JSON, a field missing or of another kind. */
export class InvalidAnswerError extends Error {
  constructor(path: string, problem: string) {
    super(`unusable answer from ${path}: ${problem}`);
    this.name = "InvalidAnswerError";
  }
}

/** A request that the backend answered with a non-success status. */
export class RequestError extends Error {
  readonly status: number;
  /** The parsed JSON body, or undefined when the body was not JSON. */
  readonly body: unknown;

  constructor(status: number, body: unknown) {
    super(`HTTP ${status}`);
    this.name = "RequestError";
    this.status = status;
    this.body = body;
  }
}

export function isBackendRequired(error: unknown): boolean {
  return error instanceof Error && error.message === BACKEND_REQUIRED;
}

export function isMockPurchaseUnsupported(error: unknown): boolean {
  return error instanceof Error && error.message === MOCK_PURCHASE_UNSUPPORTED;
}

function bodyField(error: unknown, field: "error" | "message" | "reason"): string | undefined {
  if (!(error instanceof RequestError)) return undefined;
  const body = error.body;
  if (typeof body !== "object" || body === null) return undefined;
  const value = (body as Record<string, unknown>)[field];
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The backend's code for a failed request ("unauthorized", "conflict", …), when it sent one. */
export function errorCode(error: unknown): string | undefined {
  return bodyField(error, "error");
}

/** The backend's text for people about a failed request, when it sent one. */
export function errorMessage(error: unknown): string | undefined {
  return bodyField(error, "message");
}

/** The backend's finer cause of a failure, which the page names in the player's language, when it sent one. */
export function errorReason(error: unknown): string | undefined {
  return bodyField(error, "reason");
}

/** The status of a failed request, or undefined for failures that never got an answer. */
export function errorStatus(error: unknown): number | undefined {
  return error instanceof RequestError ? error.status : undefined;
}
