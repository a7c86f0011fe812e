import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { invoke } from "@/lib/bridge";
import { pageFolderTask, type FolderTask, type PatcherLocation } from "./gameFolder";

/** The folder as last read: null while asked for, "unknown" when the shell could not say. */
export type GameFolderLocation = { path: string; isDefault: boolean } | null | "unknown";

export interface GameFolder extends FolderTask {
  location: GameFolderLocation;
  /** Opens the desktop's folder chooser titled `title` and moves the game to the folder chosen. */
  move(title: string): void;
  /** Removes the game's files; ask the player first. */
  uninstall(): void;
}

const subscribe = (listener: () => void) => pageFolderTask.subscribe(listener);
const current = () => pageFolderTask.current();

/** Where the game lives, and the page's move or uninstall of it. Call only inside the shell. */
export function useGameFolder(): GameFolder {
  const task = useSyncExternalStore(subscribe, current);
  const [location, setLocation] = useState<GameFolderLocation>(null);

  const readLocation = useCallback(() => {
    // Only the latest question is answered on screen: an older answer may name the folder before a move.
    let latest = true;
    invoke<PatcherLocation>("patcher_location").then(
      (answer) => latest && setLocation({ path: answer.path, isDefault: answer.is_default }),
      () => latest && setLocation("unknown"),
    );
    return () => {
      latest = false;
    };
  }, []);

  // Read again after every move or uninstall: the record may have changed however it ended.
  useEffect(() => {
    let forget = readLocation();
    const stopEnded = pageFolderTask.onEnded(() => {
      forget();
      forget = readLocation();
    });
    return () => {
      stopEnded();
      forget();
    };
  }, [readLocation]);

  const move = useCallback((title: string) => pageFolderTask.move(title), []);
  const uninstall = useCallback(() => pageFolderTask.uninstall(), []);
  return { ...task, location, move, uninstall };
}
