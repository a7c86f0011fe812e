import type { ShellBridge } from "./shell";

const WINDOW_COMMANDS = {
  startDragging: "window:start_dragging",
  toggleMaximize: "window:toggle_maximize",
} as const;

export function startDragging(shell: ShellBridge): Promise<unknown> {
  return shell.invoke(WINDOW_COMMANDS.startDragging);
}

export function toggleMaximize(shell: ShellBridge): Promise<unknown> {
  return shell.invoke(WINDOW_COMMANDS.toggleMaximize);
}
