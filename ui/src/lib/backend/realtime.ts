const MAX_RECONNECT_DELAY_MS = 30_000;
const RECONNECT_JITTER_MS = 300;

/**
 * The push channel's address on the backend's host: "wss:" for an "https:" backend, else "ws:", path "/ws",
 * the token as query. Null when the base URL is not a URL.
 */
export function realtimeUrl(baseUrl: string, token: string): string | null {
  let base: URL;
  try {
    base = new URL(baseUrl);
  } catch {
    return null;
  }
  const scheme = base.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${base.host}/ws?token=${encodeURIComponent(token)}`;
}

/**
 * Wait before reconnecting after `retries` failed attempts: doubling from one second, spread by jitter so that
 * many clients do not return at the same instant, never more than thirty seconds.
 */
export function reconnectDelay(retries: number, random: () => number = Math.random): number {
  return Math.min(MAX_RECONNECT_DELAY_MS, 1000 * 2 ** retries + random() * RECONNECT_JITTER_MS);
}
