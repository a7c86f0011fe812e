import type { GameFilesState, InstallOutcome } from "./gameFilesState";

export type InstallingState = Extract<GameFilesState, { kind: "installing" }>;

/** Told of every change: the installation's new progress (no argument), or how it ended. */
type Listener = (ended?: InstallOutcome) => void;

/**
 * The page's one installation, whichever screen started it. Every screen that shows the game files follows it, so
 * that a screen opened while it runs shows its progress instead of offering to install over files being written.
 */
export class PageInstall {
  private progress: InstallingState | null = null;
  private readonly listeners = new Set<Listener>();

  /** The installation's latest progress, or null when none runs. */
  current(): InstallingState | null {
    return this.progress;
  }

  /** New progress; a cancel the player asked for stays asked for until the installation ends. */
  show(progress: InstallingState): void {
    this.progress = this.progress?.cancelling ? { ...progress, cancelling: true } : progress;
    this.notify();
  }

  /** Marks the running installation, if any, as being cancelled, or no longer. */
  setCancelling(cancelling: boolean): void {
    if (this.progress === null) return;
    this.progress = { ...this.progress, cancelling };
    this.notify();
  }

  /** Ends the installation, if one runs; answers whether one did, so that only the first of its ends counts. */
  end(outcome: InstallOutcome): boolean {
    if (this.progress === null) return false;
    this.progress = null;
    this.notify(outcome);
    return true;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(ended?: InstallOutcome): void {
    this.listeners.forEach((listener) => listener(ended));
  }
}

export const pageInstall = new PageInstall();

/** Hears how each installation the page runs ends, whichever screen started it. */
export function onInstallEnded(listener: (outcome: InstallOutcome) => void): () => void {
  return pageInstall.subscribe((ended) => {
    if (ended) listener(ended);
  });
}
