import { API_BASE_URL } from "../config";
import { BackendClient, normaliseBaseUrl } from "./BackendClient";
import { MockBackend } from "./MockBackend";
import type { Backend } from "./types";

/** The backend's base URL without a trailing "/"; empty when the build has none. */
export const backendBaseUrl = normaliseBaseUrl(API_BASE_URL);

/** False when the page runs on the built-in mock. */
export const isBackendConfigured = backendBaseUrl !== "";

/** The one client every screen talks to. */
export const backend: Backend = isBackendConfigured ? new BackendClient(backendBaseUrl) : new MockBackend();

export { BackendClient, normaliseBaseUrl } from "./BackendClient";
export { MockBackend } from "./MockBackend";
export {
  BACKEND_REQUIRED,
  MOCK_PURCHASE_UNSUPPORTED,
  RequestError,
  errorCode,
  errorMessage,
  errorReason,
  errorStatus,
  isBackendRequired,
  isMockPurchaseUnsupported,
} from "./errors";
export { TOKEN_KEY, USER_KEY } from "./session";
export type * from "./types";
