/** Counts attempts per key in fixed windows; a key that reaches the limit is refused until its window ends. */
export class AttemptLimiter {
  private readonly windows = new Map<string, { startedAt: number; count: number }>();

  constructor(
    private readonly limit: number,
    private readonly windowMs: number,
    private readonly now: () => number,
  ) {}

  /** Seconds until the key may try again, or 0 when it may try now. */
  retryAfterSec(key: string): number {
    const window = this.current(key);
    if (!window || window.count < this.limit) return 0;
    return Math.ceil((window.startedAt + this.windowMs - this.now()) / 1000);
  }

  record(key: string) {
    const window = this.current(key);
    if (window) window.count += 1;
    else {
      this.forgetExpired();
      this.windows.set(key, { startedAt: this.now(), count: 1 });
    }
  }

  clear(key: string) {
    this.windows.delete(key);
  }

  private current(key: string) {
    const window = this.windows.get(key);
    return window && window.startedAt + this.windowMs > this.now() ? window : undefined;
  }

  private forgetExpired() {
    const now = this.now();
    for (const [key, window] of this.windows) if (window.startedAt + this.windowMs <= now) this.windows.delete(key);
  }
}
