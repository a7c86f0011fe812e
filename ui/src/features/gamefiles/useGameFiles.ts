import { useCallback, useEffect, useRef, useState } from "react";
import { useAuth } from "@/lib/providers/AuthProvider";
import { invoke, isInShell, listen } from "@/lib/bridge";
import { clientVersionReporter } from "./clientVersionReport";
import { pageFolderTask } from "./gameFolder";
import { pageInstall } from "./pageInstall";
import {
  browserIsOnline,
  classifyFailure,
  installFailure,
  manifestVersionOf,
  stateFromPatcher,
  stateFromProgress,
  type GameFilesState,
  type PatcherDiskSpace,
  type PatcherInstallResult,
  type PatcherProgress,
  type PatcherStatus,
} from "./gameFilesState";

export interface GameFiles {
  state: GameFilesState;
  /** The version the server offers or the one installed; null while unknown. */
  manifestVersion: string | null;
  /** Asks for the installation's state again. */
  refresh(): void;
  /** Starts an installation or update; progress and the end arrive as events. */
  install(): void;
  /** Asks the running installation to stop; it keeps what it has and the status shows again. */
  cancel(): void;
  /**
   * Asks the shell to start the game; settles once the shell has answered, with the failure's face when it failed
   * (also shown here) and null otherwise.
   */
  launch(): Promise<GameFilesState | null>;
}

const LOADING: GameFilesState = { kind: "loading" };
const WEB: GameFilesState = { kind: "web" };

function isFailure(state: GameFilesState): boolean {
  return state.kind === "offline" || state.kind === "unreachable" || state.kind === "error" || state.kind === "noSpace";
}

/**
 * The local game installation as one screen sees it. Each screen that calls this holds its own state and
 * its own event subscriptions; every screen receives every patcher event.
 */
export function useGameFiles(): GameFiles {
  const { user } = useAuth();
  const [state, setState] = useState<GameFilesState>(() => (isInShell() ? (pageInstall.current() ?? LOADING) : WEB));
  // Refs, not state: answers and events are judged against the latest values, not those of the last render.
  const stateRef = useRef(state);
  const mountedRef = useRef(true);
  const userIdRef = useRef(user?.id);
  useEffect(() => {
    userIdRef.current = user?.id;
  }, [user?.id]);

  const show = useCallback((next: GameFilesState) => {
    if (!mountedRef.current) return;
    stateRef.current = next;
    setState(next);
  }, []);

  const refresh = useCallback(() => {
    if (!isInShell()) {
      show(WEB);
      return;
    }
    // A retry answers at once, so the player sees that the click was taken.
    if (isFailure(stateRef.current)) show(LOADING);
    invoke<PatcherStatus>("patcher_status").then(
      (status) => {
        // A status asked for before the installation began must not replace its progress.
        if (pageInstall.current()) return;
        const next = stateFromPatcher(status.state, browserIsOnline());
        show(next);
        const userId = userIdRef.current;
        if (next.kind === "installed" && userId && mountedRef.current) {
          clientVersionReporter.report(userId, next.version);
        }
      },
      (failure: unknown) => {
        if (pageInstall.current()) return;
        show(classifyFailure(String(failure), browserIsOnline()));
      },
    );
  }, [show]);

  const install = useCallback(() => {
    if (!isInShell() || pageInstall.current()) return;
    // Show the installation at once, on every screen, so that no second click starts another over the same files.
    const current = stateRef.current;
    const expectedBytes =
      current.kind === "notInstalled" ? current.totalBytes : current.kind === "outdated" ? current.deltaBytes : 0;
    pageInstall.show(stateFromProgress({ file: "", overall_downloaded: 0, overall_total: expectedBytes }));
    // Held by the installation, not by the screen, so that the figures reach its end whichever screen is open.
    let diskSpace: PatcherDiskSpace | null = null;
    const stopDiskSpace = listen<PatcherDiskSpace>("patcher:disk_space", (event) => (diskSpace = event));
    // The answer ends the installation as "patcher:done" does, so a lost event cannot leave it showing forever.
    invoke<PatcherInstallResult>("patcher_install").then(
      (result) => {
        stopDiskSpace();
        pageInstall.end(result?.cancelled ? { kind: "cancelled", keptBytes: result.kept_bytes } : { kind: "done" });
      },
      (failure: unknown) => {
        stopDiskSpace();
        pageInstall.end({ kind: "failed", failure: installFailure(String(failure), diskSpace, browserIsOnline()) });
      },
    );
  }, []);

  const cancel = useCallback(() => {
    const running = pageInstall.current();
    if (!running || running.cancelling) return;
    pageInstall.setCancelling(true);
    // A refused cancel leaves the installation running: offer the button again.
    invoke("patcher_cancel").catch(() => pageInstall.setCancelling(false));
  }, []);

  const launch = useCallback(async () => {
    if (!isInShell()) return null;
    try {
      await invoke("patcher_launch");
      return null;
    } catch (failure) {
      const failed = classifyFailure(String(failure), browserIsOnline());
      show(failed);
      return failed;
    }
  }, [show]);

  useEffect(() => {
    mountedRef.current = true;
    refresh();

    const onOnline = () => {
      if (stateRef.current.kind === "offline") refresh();
    };
    window.addEventListener("online", onOnline);

    const stopFollowing = pageInstall.subscribe((ended) => {
      const progress = pageInstall.current();
      if (progress) show(progress);
      else if (ended?.kind === "failed") show(ended.failure);
      else refresh();
    });
    const stopProgress = listen<PatcherProgress>("patcher:progress", (progress) =>
      pageInstall.show(stateFromProgress(progress)),
    );
    // Every screen hears the event; the first to end the installation refreshes them all.
    const stopDone = listen("patcher:done", () => {
      if (!pageInstall.end({ kind: "done" })) refresh();
    });

    // A move or uninstall may have put the game elsewhere, taken one as found there, or removed it.
    const stopFolderTask = pageFolderTask.onEnded(refresh);

    return () => {
      mountedRef.current = false;
      stopFolderTask();
      stopFollowing();
      window.removeEventListener("online", onOnline);
      stopProgress();
      stopDone();
    };
  }, [refresh, show]);

  return { state, manifestVersion: manifestVersionOf(state), refresh, install, cancel, launch };
}
