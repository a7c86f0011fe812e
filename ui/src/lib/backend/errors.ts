/** Raised by the mock for operations that only a real backend can carry out. */
export const BACKEND_REQUIRED = "friend_requests_require_backend";
/** Raised by the mock when asked to sell an icon; the shop then completes the purchase locally. */
export const MOCK_PURCHASE_UNSUPPORTED = "mock_purchase_unsupported";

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

function bodyField(error: unknown, field: "error" | "message"): string | undefined {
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

/** The status of a failed request, or undefined for failures that never got an answer. */
export function errorStatus(error: unknown): number | undefined {
  return error instanceof RequestError ? error.status : undefined;
}
