import { useCallback, useEffect, useRef, useState } from "react";
import { useAuth } from "../../app/providers/AuthProvider";
import { invoke, isInShell, listen } from "../../lib/bridge";
import { clientVersionReporter } from "./clientVersionReport";
import {
  browserIsOnline,
  classifyFailure,
  manifestVersionOf,
  stateFromPatcher,
  stateFromProgress,
  type GameFilesState,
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
  /** Asks the shell to start the game; settles once the shell has answered, whether or not it failed. */
  launch(): Promise<void>;
}

const LOADING: GameFilesState = { kind: "loading" };
const WEB: GameFilesState = { kind: "web" };

function isFailure(state: GameFilesState): boolean {
  return state.kind === "offline" || state.kind === "unreachable" || state.kind === "error";
}

/**
 * The local game installation as one screen sees it. Each screen that calls this holds its own state and
 * its own event subscriptions; every screen receives every patcher event.
 */
export function useGameFiles(): GameFiles {
  const { user } = useAuth();
  const [state, setState] = useState<GameFilesState>(() => (isInShell() ? LOADING : WEB));
  // Refs, not state: answers and events are judged against the latest values, not those of the last render.
  const stateRef = useRef(state);
  const installingRef = useRef(false);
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
        if (installingRef.current) return;
        const next = stateFromPatcher(status.state, browserIsOnline());
        show(next);
        const userId = userIdRef.current;
        if (next.kind === "installed" && userId && mountedRef.current) {
          clientVersionReporter.report(userId, next.version);
        }
      },
      (failure: unknown) => {
        if (installingRef.current) return;
        show(classifyFailure(String(failure), browserIsOnline()));
      },
    );
  }, [show]);

  const install = useCallback(() => {
    if (!isInShell() || installingRef.current) return;
    installingRef.current = true;
    // Show the installation at once so that a second click cannot start another one over the same files.
    const current = stateRef.current;
    const expectedBytes =
      current.kind === "notInstalled" ? current.totalBytes : current.kind === "outdated" ? current.deltaBytes : 0;
    show({ kind: "installing", downloadedBytes: 0, totalBytes: expectedBytes, currentFile: "" });
    invoke("patcher_install").catch((failure: unknown) => {
      installingRef.current = false;
      show(classifyFailure(String(failure), browserIsOnline()));
    });
  }, [show]);

  const launch = useCallback(async () => {
    if (!isInShell()) return;
    try {
      await invoke("patcher_launch");
    } catch (failure) {
      show(classifyFailure(String(failure), browserIsOnline()));
    }
  }, [show]);

  useEffect(() => {
    mountedRef.current = true;
    refresh();

    const onOnline = () => {
      if (stateRef.current.kind === "offline") refresh();
    };
    window.addEventListener("online", onOnline);

    const stopProgress = listen<PatcherProgress>("patcher:progress", (progress) => {
      installingRef.current = true;
      show(stateFromProgress(progress));
    });
    const stopDone = listen("patcher:done", () => {
      installingRef.current = false;
      refresh();
    });

    return () => {
      mountedRef.current = false;
      window.removeEventListener("online", onOnline);
      stopProgress();
      stopDone();
    };
  }, [refresh, show]);

  return { state, manifestVersion: manifestVersionOf(state), refresh, install, launch };
}
