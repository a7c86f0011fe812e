import { shellBridge } from "./shell";

export type { ShellBridge } from "./shell";

export class ShellUnavailableError extends Error {
  constructor(command: string) {
    super(`"${command}" needs the Quillmere desktop app; this page is running in a plain browser.`);
    this.name = "ShellUnavailableError";
  }
}

/** True when the page runs inside the desktop shell rather than in a plain browser. */
export function isInShell(): boolean {
  return shellBridge() !== undefined;
}

/** Runs a native command; the promise rejects with whatever the shell rejects with (a patcher error arrives as its message). */
export function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const shell = shellBridge();
  if (!shell) return Promise.reject(new ShellUnavailableError(name));
  return shell.invoke(name, args) as Promise<T>;
}

/**
 * Subscribes to a shell event. The subscription code is loaded on first use, so the returned
 * function may be called before the subscription exists; it then prevents it from ever starting.
 */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  const shell = shellBridge();
  if (!shell) return () => {};
  let stopped = false;
  let unlisten: (() => void) | undefined;
  import("./event")
    .then(({ subscribe }) => {
      if (!stopped) unlisten = subscribe(shell, event, handler as (payload: unknown) => void);
    })
    .catch(() => {});
  return () => {
    stopped = true;
    unlisten?.();
    unlisten = undefined;
  };
}

// A failed window operation must never surface: the worst outcome is a window that did not move.
export async function startWindowDrag(): Promise<void> {
  const shell = shellBridge();
  if (!shell) return;
  try {
    const { startDragging } = await import("./window");
    await startDragging(shell);
  } catch {
    // ignored on purpose
  }
}

export async function toggleWindowMaximize(): Promise<void> {
  const shell = shellBridge();
  if (!shell) return;
  try {
    const { toggleMaximize } = await import("./window");
    await toggleMaximize(shell);
  } catch {
    // ignored on purpose
  }
}
