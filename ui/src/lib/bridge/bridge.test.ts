import {
  invoke,
  isInShell,
  listen,
  ShellUnavailableError,
  startWindowDrag,
  toggleWindowMaximize,
  type ShellBridge,
} from ".";

function installShell() {
  const unlisten = vi.fn();
  const shell = {
    invoke: vi.fn<ShellBridge["invoke"]>().mockResolvedValue({ state: { kind: "installed", version: "1.2.0" } }),
    listen: vi.fn<ShellBridge["listen"]>().mockReturnValue(unlisten),
  };
  window.__QUILLMERE__ = shell;
  return { shell, unlisten };
}

afterEach(() => {
  delete window.__QUILLMERE__;
});

describe("bridge in a plain browser", () => {
  it("knows it is not in the shell and rejects commands with a clear error", async () => {
    expect(isInShell()).toBe(false);
    const failure = invoke("patcher_status");
    await expect(failure).rejects.toBeInstanceOf(ShellUnavailableError);
    await expect(failure).rejects.toThrow('"patcher_status" needs the Quillmere desktop app');
  });

  it("ignores event subscriptions and window operations", async () => {
    const handler = vi.fn();
    const unlisten = listen("patcher:progress", handler);
    expect(() => unlisten()).not.toThrow();
    await expect(startWindowDrag()).resolves.toBeUndefined();
    await expect(toggleWindowMaximize()).resolves.toBeUndefined();
  });
});

describe("bridge inside the shell", () => {
  it("hands commands with their arguments to the shell and returns its answer", async () => {
    const { shell } = installShell();
    expect(isInShell()).toBe(true);
    await expect(invoke("patcher_status")).resolves.toEqual({ state: { kind: "installed", version: "1.2.0" } });
    await invoke("some_command", { a: 1 });
    expect(shell.invoke.mock.calls).toEqual([
      ["patcher_status", undefined],
      ["some_command", { a: 1 }],
    ]);
  });

  it("passes the shell's rejection through unchanged", async () => {
    const { shell } = installShell();
    shell.invoke.mockRejectedValue("checksum mismatch for maps/arena.pak");
    await expect(invoke("patcher_install")).rejects.toBe("checksum mismatch for maps/arena.pak");
  });

  it("subscribes once the event code has loaded, and unsubscribes through the shell", async () => {
    const { shell, unlisten } = installShell();
    const handler = vi.fn();
    const stop = listen("patcher:progress", handler);
    await vi.waitFor(() => expect(shell.listen).toHaveBeenCalledTimes(1));
    const [event, registered] = shell.listen.mock.calls[0];
    expect(event).toBe("patcher:progress");
    registered({ overall_downloaded: 5 });
    expect(handler).toHaveBeenCalledWith({ overall_downloaded: 5 });
    stop();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("never subscribes when unsubscribed before the event code has loaded", async () => {
    const { shell } = installShell();
    listen("patcher:done", vi.fn())();
    await import("./event");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shell.listen).not.toHaveBeenCalled();
  });

  it("asks the shell to drag and to toggle maximise, ignoring refusals", async () => {
    const { shell } = installShell();
    shell.invoke.mockRejectedValue("not allowed");
    await expect(startWindowDrag()).resolves.toBeUndefined();
    await expect(toggleWindowMaximize()).resolves.toBeUndefined();
    expect(shell.invoke.mock.calls).toEqual([["window:start_dragging"], ["window:toggle_maximize"]]);
  });
});
