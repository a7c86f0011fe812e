/** What the game-files button and the Play screen's call to action show. */
export type GameFilesState =
  | { kind: "loading" }
  | { kind: "web" }
  | { kind: "notReady"; reason: string }
  | { kind: "installed"; version: string }
  | { kind: "outdated"; local: string; remote: string; deltaBytes: number }
  | {
      kind: "notInstalled";
      remote: string;
      totalBytes: number;
      /** Less than the release when an earlier installation placed files or left downloads that resume. */
      remainingBytes: number;
    }
  | {
      kind: "installing";
      downloadedBytes: number;
      totalBytes: number;
      currentFile: string;
      bytesPerSecond: number;
      /** Null while the patcher cannot yet tell. */
      secondsLeft: number | null;
      /** The player asked to stop; the installation has not yet answered. */
      cancelling: boolean;
    }
  | { kind: "offline" }
  | { kind: "unreachable" }
  | { kind: "error"; message: string }
  | { kind: "noSpace"; neededBytes: number; freeBytes: number };

/** The installation's state as `patcher_status` answers it, member names as the patcher writes them. */
export type PatcherState =
  | { kind: "notReady"; reason: string }
  | { kind: "installed"; version: string }
  | { kind: "outdated"; local: string; remote: string; delta_bytes: number }
  | { kind: "notInstalled"; remote: string; total_bytes: number; remaining_bytes: number }
  | { kind: "error"; message: string };

export interface PatcherStatus {
  state: PatcherState;
}

/** Payload of "patcher:progress"; the overall counts, the file name, the speed and the time left are shown. */
export interface PatcherProgress {
  file: string;
  overall_downloaded: number;
  overall_total: number;
  // Absent from a patcher that does not measure its speed; the page then shows none.
  bytes_per_second?: number;
  seconds_left?: number | null;
}

/** Payload of "patcher:disk_space", sent just before an installation fails for want of room. */
export interface PatcherDiskSpace {
  needed_bytes: number;
  free_bytes: number;
}

/** What `patcher_install` resolves with: null once done, this once the player cancelled it. */
export type PatcherInstallResult = { cancelled: true; kept_bytes: number } | null;

/** How an installation ended, as every screen and the desktop notices hear of it. */
export type InstallOutcome =
  { kind: "done" } | { kind: "cancelled"; keptBytes: number } | { kind: "failed"; failure: GameFilesState };

// The HTTP client's descriptions of a server that never answered; matched in any letter case because
// the wording comes from whichever layer failed, not from us.
const UNREACHABLE_PHRASES = [
  "error sending request",
  "connection refused",
  "connect error",
  "dns error",
  "operation timed out",
];

/** Turns a failure's text into the face that tells the player what to do about it. */
export function classifyFailure(text: string, online: boolean): GameFilesState {
  if (!online) return { kind: "offline" };
  const lower = text.toLowerCase();
  if (UNREACHABLE_PHRASES.some((phrase) => lower.includes(phrase))) return { kind: "unreachable" };
  return { kind: "error", message: text };
}

/** Whether the browser reports a network connection; when it cannot tell, it counts as connected. */
export function browserIsOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

/** A patcher status, or a failure classified against the current connection. */
export function stateFromPatcher(state: PatcherState, online: boolean): GameFilesState {
  switch (state.kind) {
    case "notReady":
      return { kind: "notReady", reason: state.reason };
    case "installed":
      return { kind: "installed", version: state.version };
    case "outdated":
      return { kind: "outdated", local: state.local, remote: state.remote, deltaBytes: state.delta_bytes };
    case "notInstalled":
      return {
        kind: "notInstalled",
        remote: state.remote,
        totalBytes: state.total_bytes,
        remainingBytes: state.remaining_bytes,
      };
    case "error":
      return classifyFailure(state.message, online);
  }
}

export function stateFromProgress(progress: PatcherProgress): Extract<GameFilesState, { kind: "installing" }> {
  return {
    kind: "installing",
    downloadedBytes: progress.overall_downloaded,
    totalBytes: progress.overall_total,
    currentFile: progress.file,
    bytesPerSecond: progress.bytes_per_second ?? 0,
    secondsLeft: progress.seconds_left ?? null,
    cancelling: false,
  };
}

/** The face of a refused installation: with the room the patcher reported, else as any other failure. */
export function installFailure(text: string, diskSpace: PatcherDiskSpace | null, online: boolean): GameFilesState {
  if (diskSpace) return { kind: "noSpace", neededBytes: diskSpace.needed_bytes, freeBytes: diskSpace.free_bytes };
  return classifyFailure(text, online);
}

/** The version the server offers or the one installed; none while that is unknown. */
export function manifestVersionOf(state: GameFilesState): string | null {
  switch (state.kind) {
    case "installed":
      return state.version;
    case "notInstalled":
    case "outdated":
      return state.remote;
    default:
      return null;
  }
}

export function percentOf(downloaded: number, total: number): number {
  return total > 0 ? Math.round((downloaded / total) * 100) : 0;
}
