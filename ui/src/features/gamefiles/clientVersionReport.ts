import { backend } from "@/lib/backend";

/**
 * Tells the backend which client version a player has installed, once per player and version, so that
 * party members can be checked against the release. A failed report is forgotten so that the next
 * refresh that finds the game installed tries again.
 */
export class ClientVersionReporter {
  private lastReported: { userId: string; version: string } | null = null;

  constructor(private readonly send: (version: string) => Promise<void>) {}

  report(userId: string, version: string): void {
    const last = this.lastReported;
    if (last && last.userId === userId && last.version === version) return;
    const reported = { userId, version };
    this.lastReported = reported;
    this.send(version).catch(() => {
      if (this.lastReported === reported) this.lastReported = null;
    });
  }
}

/** Shared by every screen that shows the game files, so two open screens do not report twice. */
export const clientVersionReporter = new ClientVersionReporter((version) => backend.reportClientVersion(version));
