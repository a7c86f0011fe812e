import type { ShellBridge } from "./shell";

export function subscribe(shell: ShellBridge, event: string, handler: (payload: unknown) => void): () => void {
  return shell.listen(event, handler);
}
