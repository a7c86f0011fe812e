import { invoke, listen } from "@/lib/bridge";

/** Where the game's files live, as `patcher_location` answers it. */
export interface PatcherLocation {
  path: string;
  is_default: boolean;
}

/** What `patcher_move` resolves with: the chooser was closed, or the game (or just the record) is in its new place. */
export type PatcherMoveResult = { moved: false } | { moved: true; path: string; adopted?: boolean };

/** Payload of "patcher:move_progress". */
export interface PatcherMoveProgress {
  bytes_done: number;
  bytes_total: number;
}

/** Why the patcher refused to move or uninstall the game, with what the player needs to act on it. */
export type FolderRefusal =
  | { reason: "busy" | "same_folder" | "not_installed" | "invalid" }
  | { reason: "not_empty" | "not_writable"; path: string }
  | { reason: "no_space"; neededBytes: number; freeBytes: number }
  | { reason: "io"; message: string };

/** What the player is waiting for: nothing, the desktop's folder chooser, a move, or an uninstall. */
export type FolderActivity =
  | { kind: "idle" }
  | { kind: "choosing" }
  | { kind: "moving"; bytesDone: number; bytesTotal: number }
  | { kind: "uninstalling" };

/** How the last move or uninstall ended. */
export type FolderOutcome =
  | { kind: "moved"; path: string; adopted: boolean }
  | { kind: "unchanged" }
  | { kind: "uninstalled"; removedBytes: number }
  | { kind: "refused"; refusal: FolderRefusal };

export interface FolderTask {
  activity: FolderActivity;
  outcome: FolderOutcome | null;
}

const SIMPLE_REASONS = new Set(["busy", "same_folder", "not_installed", "invalid"]);

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/**
 * Reads a refusal as the shell rejects it. Anything that is not one of the known reasons (a shell that does not
 * know the command answers with a plain text) is shown as what failed, in the shell's own words.
 */
export function refusalOf(failure: unknown): FolderRefusal {
  if (typeof failure !== "object" || failure === null) return { reason: "io", message: String(failure) };
  const answer = failure as Record<string, unknown>;
  const reason = answer.reason;
  if (typeof reason === "string" && SIMPLE_REASONS.has(reason)) return { reason } as FolderRefusal;
  switch (reason) {
    case "not_empty":
    case "not_writable":
      return { reason, path: text(answer.path) };
    case "no_space":
      return { reason, neededBytes: count(answer.needed_bytes), freeBytes: count(answer.free_bytes) };
    default:
      return { reason: "io", message: text(answer.message) || JSON.stringify(failure) };
  }
}

type Listener = () => void;

const IDLE: FolderTask = { activity: { kind: "idle" }, outcome: null };

/**
 * The page's one move or uninstall, whichever screen started it: it goes on when the player leaves Settings, and
 * Settings shows it again on return. Every screen that shows the game files hears when one ends and asks for the
 * status again, since the game may now be elsewhere, adopted as it was found, or gone.
 */
export class PageFolderTask {
  private task: FolderTask = IDLE;
  private readonly listeners = new Set<Listener>();
  private readonly endListeners = new Set<Listener>();

  current(): FolderTask {
    return this.task;
  }

  /** Opens the desktop's folder chooser under `title` and moves the game to the folder chosen there. */
  move(title: string): void {
    if (this.task.activity.kind !== "idle") return;
    this.set({ activity: { kind: "choosing" }, outcome: null });
    const stopProgress = listen<PatcherMoveProgress>("patcher:move_progress", (progress) => {
      const { kind } = this.task.activity;
      if (kind !== "choosing" && kind !== "moving") return;
      this.set({
        activity: { kind: "moving", bytesDone: count(progress.bytes_done), bytesTotal: count(progress.bytes_total) },
        outcome: null,
      });
    });
    invoke<PatcherMoveResult>("patcher_move", { title }).then(
      (result) => {
        stopProgress();
        this.end(
          result?.moved
            ? { kind: "moved", path: result.path, adopted: result.adopted === true }
            : { kind: "unchanged" },
        );
      },
      (failure: unknown) => {
        stopProgress();
        this.end({ kind: "refused", refusal: refusalOf(failure) });
      },
    );
  }

  /** Removes the game's files; the player has already confirmed. */
  uninstall(): void {
    if (this.task.activity.kind !== "idle") return;
    this.set({ activity: { kind: "uninstalling" }, outcome: null });
    invoke<{ removed_bytes: number }>("patcher_uninstall").then(
      (result) => this.end({ kind: "uninstalled", removedBytes: count(result?.removed_bytes) }),
      (failure: unknown) => this.end({ kind: "refused", refusal: refusalOf(failure) }),
    );
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Hears the end of every move or uninstall, however it ended. */
  onEnded(listener: Listener): () => void {
    this.endListeners.add(listener);
    return () => {
      this.endListeners.delete(listener);
    };
  }

  private end(outcome: FolderOutcome): void {
    this.set({ activity: { kind: "idle" }, outcome });
    this.endListeners.forEach((listener) => listener());
  }

  private set(task: FolderTask): void {
    this.task = task;
    this.listeners.forEach((listener) => listener());
  }
}

export const pageFolderTask = new PageFolderTask();
