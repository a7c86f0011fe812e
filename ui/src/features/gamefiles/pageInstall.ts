import type { GameFilesState } from "./gameFilesState";

export type InstallingState = Extract<GameFilesState, { kind: "installing" }>;

/** Told of every change: the installation's new progress, or its end with the failure that ended it, if any. */
type Listener = (failure?: GameFilesState) => void;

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

  show(progress: InstallingState): void {
    this.progress = progress;
    this.listeners.forEach((listener) => listener());
  }

  /** Ends the installation, if one runs; answers whether one did. */
  end(failure?: GameFilesState): boolean {
    if (this.progress === null) return false;
    this.progress = null;
    this.listeners.forEach((listener) => listener(failure));
    return true;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }
}

export const pageInstall = new PageInstall();
