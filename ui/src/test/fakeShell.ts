import { act, waitFor } from "@testing-library/react";
import type { ShellBridge } from "@/lib/bridge";

type Handler = (payload: unknown) => void;

/** A stand-in for the desktop shell whose answers each test scripts; a command without one never answers. */
export function installFakeShell() {
  const handlers = new Map<string, Set<Handler>>();
  const commands = new Map<string, (() => Promise<unknown>)[]>();
  const calls: string[] = [];
  const invocations: [string, Record<string, unknown> | undefined][] = [];
  const shell: ShellBridge = {
    invoke(name, args) {
      calls.push(name);
      invocations.push([name, args]);
      const next = commands.get(name)?.shift();
      return next ? next() : new Promise(() => {});
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
  };
  window.__QUILLMERE__ = shell;
  const answer = (name: string, ...answers: (() => Promise<unknown>)[]) => {
    commands.set(name, [...(commands.get(name) ?? []), ...answers]);
  };
  return {
    /** The names of the commands invoked, in order. */
    calls,
    /** The arguments each call of `name` carried, in order. */
    argsOf: (name: string) => invocations.filter(([called]) => called === name).map(([, args]) => args),
    /** Queues the next answers of a command, in order. */
    answer,
    /** Queues an answer of `name` that the test gives later, once it has looked at what shows meanwhile. */
    hold(name: string) {
      let resolve: (value: unknown) => void = () => {};
      let reject: (value: unknown) => void = () => {};
      const promise = new Promise((settleWith, failWith) => {
        resolve = settleWith;
        reject = failWith;
      });
      answer(name, () => promise);
      return {
        resolve: (value: unknown) => act(async () => resolve(value)),
        reject: (value: unknown) => act(async () => reject(value)),
      };
    },
    async emit(event: string, payload: unknown) {
      await waitFor(() => expect(handlers.get(event)?.size ?? 0).toBeGreaterThan(0));
      act(() => handlers.get(event)?.forEach((handler) => handler(payload)));
    },
  };
}
