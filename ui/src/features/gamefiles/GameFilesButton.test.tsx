import { act, screen, waitFor } from "@testing-library/react";
import { useAuth } from "@/lib/providers/AuthProvider";
import { backend } from "@/lib/backend";
import { installFakeShell } from "@/test/fakeShell";
import { renderApp, renderWithProviders, testUser } from "@/test/renderApp";
import { GameFilesButton } from "./GameFilesButton";
import { pageInstall } from "./pageInstall";
import type { PatcherProgress, PatcherState } from "./gameFilesState";

const status = (state: PatcherState) => () => Promise.resolve({ state });
/** Release 1.1.0 not installed, with `remaining_bytes` of its `total_bytes` left to fetch. */
const notInstalledStatus = (total_bytes: number, remaining_bytes = total_bytes) =>
  status({ kind: "notInstalled", remote: "1.1.0", total_bytes, remaining_bytes });
const rejects = (text: string) => () => Promise.reject(text);
const progress = (
  overall_downloaded: number,
  overall_total: number,
  file = "maps/arena.pak",
  rate: Pick<PatcherProgress, "bytes_per_second" | "seconds_left"> = {},
): PatcherProgress => ({
  file,
  overall_downloaded,
  overall_total,
  ...rate,
});

function SignInRestored() {
  const { loading } = useAuth();
  return loading ? null : <span data-testid="signed-in" />;
}

/** Renders the button for a signed-in player; settles once the stored sign-in has been confirmed. */
async function renderButton() {
  const view = renderWithProviders(
    <>
      <GameFilesButton />
      <SignInRestored />
    </>,
    { path: "/home", user: testUser() },
  );
  await screen.findByTestId("signed-in");
  return view;
}

function setOnline(online: boolean) {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
}

afterEach(() => {
  delete window.__QUILLMERE__;
  // The installation is the page's; a test that leaves one running must not hand it to the next.
  pageInstall.end({ kind: "cancelled", keptBytes: 0 });
  vi.restoreAllMocks();
});

describe("game files button outside the shell", () => {
  it("offers the Play screen and invokes nothing", async () => {
    const view = await renderButton();
    const play = screen.getByRole("link", { name: "Play" });
    expect(play).toHaveClass("pb", "pb-play");
    await view.userEvent.click(play);
    expect(view.currentPath()).toBe("/play");
  });
});

describe("game files button inside the shell", () => {
  it("waits for the first status, then offers the installation with its size", async () => {
    const shell = installFakeShell();
    let answer: (value: unknown) => void = () => {};
    shell.answer("patcher_status", () => new Promise((resolve) => (answer = resolve)));
    await renderButton();
    expect(screen.getByRole("button", { name: "Loading…" })).toBeDisabled();
    act(() =>
      answer({ state: { kind: "notInstalled", remote: "1.0.0", total_bytes: 5_000_000, remaining_bytes: 5_000_000 } }),
    );
    expect(await screen.findByRole("button", { name: "Install 4.8 MB" })).toHaveClass("pb-install");
  });

  it.each([
    ["nothing kept", 5_000_000, "Install 4.8 MB"],
    ["files placed or partly downloaded", 2_000_000, "Install Resume · 1.9 MB left"],
  ])("offers the installation with what is left to fetch: %s", async (_name, remaining_bytes, name) => {
    const shell = installFakeShell();
    shell.answer("patcher_status", notInstalledStatus(5_000_000, remaining_bytes));
    await renderButton();
    expect(await screen.findByRole("button", { name })).toHaveClass("pb-install");
  });

  it("shows an update with both versions and the download size", async () => {
    const shell = installFakeShell();
    shell.answer("patcher_status", status({ kind: "outdated", local: "1.0.0", remote: "1.1.0", delta_bytes: 1536 }));
    await renderButton();
    expect(await screen.findByRole("button", { name: "Update 1.0.0 → 1.1.0 · 1.5 KB" })).toHaveClass("pb-update");
  });

  it("installs with live progress and ends on Play once the patcher is done", async () => {
    const shell = installFakeShell();
    shell.answer("patcher_status", notInstalledStatus(4096));
    shell.answer("patcher_install", () => new Promise(() => {}));
    const view = await renderButton();
    await view.userEvent.click(await screen.findByRole("button", { name: /Install/ }));
    expect(shell.calls).toContain("patcher_install");

    await shell.emit("patcher:progress", progress(1024, 4096, "champions/ivy.pak"));
    expect(screen.getByText("Installing — 25%")).toBeInTheDocument();
    expect(screen.getByText("champions/ivy.pak")).toHaveClass("pb-file");
    expect(screen.getByText("1 KB / 4 KB")).toBeInTheDocument();
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "25");
    expect(screen.getByText("Installing — 25%").closest(".pb")).toHaveAttribute("aria-busy", "true");

    shell.answer("patcher_status", status({ kind: "installed", version: "1.1.0" }));
    await shell.emit("patcher:done", "1.1.0");
    expect(await screen.findByRole("button", { name: "Play" })).toHaveClass("pb-play");
  });

  it("shows zero of zero bytes when the total is not known", async () => {
    const shell = installFakeShell();
    await renderButton();
    await shell.emit("patcher:progress", progress(0, 0));
    expect(screen.getByText("Installing — 0%")).toBeInTheDocument();
    expect(screen.getByText("0 B / 0 B")).toBeInTheDocument();
  });

  it("keeps showing progress when a status asked for earlier answers late", async () => {
    const shell = installFakeShell();
    let answer: (value: unknown) => void = () => {};
    shell.answer("patcher_status", () => new Promise((resolve) => (answer = resolve)));
    await renderButton();
    await shell.emit("patcher:progress", progress(512, 1024));
    await act(async () =>
      answer({ state: { kind: "notInstalled", remote: "1.1.0", total_bytes: 1024, remaining_bytes: 1024 } }),
    );
    expect(screen.getByText("Installing — 50%")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Install/ })).not.toBeInTheDocument();
  });

  it.each([
    ["Connection REFUSED by 127.0.0.1", true, "Server unreachable — check the backend is running."],
    ["Connection REFUSED by 127.0.0.1", false, "No internet connection — check your wifi or network."],
    [
      "checksum mismatch on maps/arena.pak (got aa, expected bb)",
      true,
      "checksum mismatch on maps/arena.pak (got aa, expected bb)",
    ],
  ])("shows a failed install (%j, online %s) with Retry", async (text, online, sub) => {
    const shell = installFakeShell();
    shell.answer("patcher_status", notInstalledStatus(10));
    shell.answer("patcher_install", rejects(text));
    const view = await renderButton();
    const install = await screen.findByRole("button", { name: /Install/ });
    setOnline(online);
    await view.userEvent.click(install);
    const retry = await screen.findByRole("button", { name: `Retry ${sub}` });
    expect(retry).toHaveClass("pb-error");

    shell.answer("patcher_status", status({ kind: "installed", version: "1.1.0" }));
    await view.userEvent.click(retry);
    expect(await screen.findByRole("button", { name: "Play" })).toBeInTheDocument();
  });

  it("asks again without a click when the network comes back", async () => {
    const shell = installFakeShell();
    setOnline(false);
    shell.answer("patcher_status", rejects("io: whatever"));
    await renderButton();
    expect(await screen.findByText("No internet connection — check your wifi or network.")).toBeInTheDocument();

    setOnline(true);
    shell.answer("patcher_status", status({ kind: "installed", version: "1.1.0" }));
    act(() => void window.dispatchEvent(new Event("online")));
    expect(await screen.findByRole("button", { name: "Play" })).toBeInTheDocument();
    expect(shell.calls.filter((name) => name === "patcher_status")).toHaveLength(2);
  });

  it("goes to the Play screen after a launch, even a failed one, and keeps the failure on the button", async () => {
    const shell = installFakeShell();
    shell.answer("patcher_status", status({ kind: "installed", version: "1.1.0" }));
    shell.answer("patcher_launch", rejects("io: No such file or directory (os error 2)"));
    const view = await renderButton();
    await view.userEvent.click(await screen.findByRole("button", { name: "Play" }));
    await waitFor(() => expect(view.currentPath()).toBe("/play"));
    expect(
      screen.getByRole("button", { name: "Retry io: No such file or directory (os error 2)" }),
    ).toBeInTheDocument();
  });

  it.each([
    ["io: No such file or directory (os error 2)", true, "io: No such file or directory (os error 2)"],
    ["error sending request for url", true, "Server unreachable — check the backend is running."],
    ["error sending request for url", false, "No internet connection — check your wifi or network."],
  ])("tells of a failed launch (%j, online %s) on the Play screen it moves to", async (text, online, message) => {
    const shell = installFakeShell();
    shell.answer(
      "patcher_status",
      status({ kind: "installed", version: "1.1.0" }),
      status({ kind: "installed", version: "1.1.0" }),
    );
    shell.answer("patcher_launch", rejects(text));
    const view = renderApp({ path: "/home", user: testUser() });
    const play = await screen.findByRole("button", { name: "Play" });
    setOnline(online);
    await view.userEvent.click(play);
    await waitFor(() => expect(view.currentPath()).toBe("/play"));
    const toast = (await screen.findByText("Could not start the game")).closest(".toast");
    expect(toast).toHaveClass("toast-error");
    expect(toast).toHaveTextContent(message);
  });

  it("keeps showing an installation started on Home when the player moves to Play", async () => {
    const shell = installFakeShell();
    const notInstalled = notInstalledStatus(4096);
    shell.answer("patcher_status", notInstalled, notInstalled);
    shell.answer("patcher_install", () => new Promise(() => {}));
    const view = renderApp({ path: "/home", user: testUser() });
    await view.userEvent.click(await screen.findByRole("button", { name: /Install/ }));
    await shell.emit("patcher:progress", progress(1024, 4096));

    await view.userEvent.click(screen.getByRole("link", { name: "Play" }));
    await waitFor(() => expect(shell.calls.filter((name) => name === "patcher_status")).toHaveLength(2));
    expect(await screen.findByText("Installing … 25%")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Install/ })).not.toBeInTheDocument();
    expect(shell.calls.filter((name) => name === "patcher_install")).toHaveLength(1);

    await shell.emit("patcher:progress", progress(2048, 4096));
    expect(screen.getByText("Installing … 50%")).toBeInTheDocument();
  });

  it("ends the installing face when the install answers, even without a done event", async () => {
    const shell = installFakeShell();
    shell.answer("patcher_status", notInstalledStatus(4096));
    let finish: (value: unknown) => void = () => {};
    shell.answer("patcher_install", () => new Promise((resolve) => (finish = resolve)));
    const view = await renderButton();
    await view.userEvent.click(await screen.findByRole("button", { name: /Install/ }));
    expect(screen.getByText("Installing — 0%")).toBeInTheDocument();

    shell.answer("patcher_status", status({ kind: "installed", version: "1.1.0" }));
    await act(async () => finish(null));
    expect(await screen.findByRole("button", { name: "Play" })).toHaveClass("pb-play");
  });

  it("reports the installed version to the backend once, not on every refresh", async () => {
    const report = vi.spyOn(backend, "reportClientVersion").mockResolvedValue(undefined);
    const shell = installFakeShell();
    const installed = status({ kind: "installed", version: "9.9.1" });
    shell.answer("patcher_status", installed, installed);
    await renderButton();
    await screen.findByRole("button", { name: "Play" });
    await shell.emit("patcher:done", "9.9.1");
    await waitFor(() => expect(shell.calls.filter((name) => name === "patcher_status")).toHaveLength(2));
    expect(report.mock.calls).toEqual([["9.9.1"]]);
  });

  it.each([
    [{ bytes_per_second: 12_897_485, seconds_left: 125 }, "12.3 MB/s · 2 min left"],
    [{ bytes_per_second: 700 * 1024, seconds_left: 45 }, "700 KB/s · 45 sec left"],
    [{ bytes_per_second: 5 * 1024 * 1024, seconds_left: 3 * 3600 + 20 * 60 }, "5 MB/s · 3 hr 20 min left"],
    [{ bytes_per_second: 0, seconds_left: null }, null],
    [{}, null],
  ])("shows the speed and time left of %j as %j", async (rate, line) => {
    const shell = installFakeShell();
    await renderButton();
    await shell.emit("patcher:progress", progress(1024, 4096, "maps/arena.pak", rate));
    expect(screen.getByText("Installing — 25%")).toBeInTheDocument();
    if (line === null) expect(document.querySelector(".pb-speed")).toBeNull();
    else expect(screen.getByText(line)).toHaveClass("pb-speed");
  });

  it("cancels from the installing face and offers what is left instead of an error", async () => {
    const shell = installFakeShell();
    shell.answer("patcher_status", notInstalledStatus(4096));
    let finish: (value: unknown) => void = () => {};
    shell.answer("patcher_install", () => new Promise((resolve) => (finish = resolve)));
    shell.answer("patcher_cancel", () => Promise.resolve(null));
    const view = await renderButton();
    await view.userEvent.click(await screen.findByRole("button", { name: /Install/ }));
    await shell.emit("patcher:progress", progress(3072, 4096));

    await view.userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(shell.calls.filter((name) => name === "patcher_cancel")).toHaveLength(1);
    expect(shell.argsOf("patcher_cancel")).toEqual([undefined]);
    // Progress that was on its way keeps the button down: one cancel is enough.
    await shell.emit("patcher:progress", progress(3584, 4096));
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();

    shell.answer("patcher_status", notInstalledStatus(512));
    await act(async () => finish({ cancelled: true, kept_bytes: 3584 }));
    expect(await screen.findByRole("button", { name: "Install 512 B" })).toHaveClass("pb-install");
    expect(document.querySelector(".pb-error")).toBeNull();

    // The next install starts afresh, its Cancel button ready again.
    shell.answer("patcher_install", () => new Promise(() => {}));
    await view.userEvent.click(screen.getByRole("button", { name: "Install 512 B" }));
    expect(screen.getByRole("button", { name: "Cancel" })).toBeEnabled();
  });

  it("offers Cancel again when the shell refuses to cancel", async () => {
    const shell = installFakeShell();
    shell.answer("patcher_cancel", rejects("unknown command patcher_cancel"));
    const view = await renderButton();
    await shell.emit("patcher:progress", progress(1024, 4096));
    await view.userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Cancel" })).toBeEnabled());
    expect(screen.getByText("Installing — 25%")).toBeInTheDocument();
  });

  it.each([
    [
      "with the room the patcher reported",
      { needed_bytes: 96 * 1024 * 1024, free_bytes: 48 * 1024 * 1024 },
      "Retry Not enough disk space: 96 MB needed, 48 MB free.",
    ],
    ["as its message when the figures never came", null, "Retry insufficient disk space — free some space and retry"],
  ])("shows an install refused for want of room %s", async (_, figures, face) => {
    const shell = installFakeShell();
    shell.answer("patcher_status", notInstalledStatus(96 * 1024 * 1024));
    let refuse: (text: string) => void = () => {};
    shell.answer("patcher_install", () => new Promise((_, reject) => (refuse = reject)));
    const view = await renderButton();
    await view.userEvent.click(await screen.findByRole("button", { name: /Install/ }));
    if (figures) await shell.emit("patcher:disk_space", figures);
    await act(async () => refuse("insufficient disk space — free some space and retry"));
    expect(await screen.findByRole("button", { name: face })).toHaveClass("pb-error");

    // Room made and retried: the figures of the refused install are not carried over.
    shell.answer("patcher_status", notInstalledStatus(96 * 1024 * 1024));
    await view.userEvent.click(screen.getByRole("button", { name: face }));
    shell.answer("patcher_install", rejects("checksum mismatch on a.pak"));
    await view.userEvent.click(await screen.findByRole("button", { name: /Install/ }));
    expect(await screen.findByRole("button", { name: "Retry checksum mismatch on a.pak" })).toBeInTheDocument();
  });
});
