import { act, render, screen } from "@testing-library/react";
import { FakeSocket } from "@/test/fakeSocket";
import { installFakeShell } from "@/test/fakeShell";
import { renderApp, storeTestSignIn, testUser } from "@/test/renderApp";
import { AuthProvider } from "@/lib/providers/AuthProvider";
import { RealtimeProvider } from "@/lib/providers/RealtimeProvider";
import { DesktopNotices } from "./DesktopNotices";

const shown: { title: string; body?: string }[] = [];
class FakeNotification {
  static permission: NotificationPermission = "granted";
  static requestPermission = vi.fn(async () => "granted" as NotificationPermission);
  constructor(title: string, options?: NotificationOptions) {
    shown.push({ title, body: options?.body });
  }
}

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
}

describe("desktop notifications", () => {
  beforeEach(() => {
    shown.length = 0;
    vi.stubGlobal("WebSocket", FakeSocket);
    vi.stubGlobal("Notification", FakeNotification);
    storeTestSignIn();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    setVisibility("visible");
  });

  async function renderNotices() {
    render(
      <AuthProvider>
        <RealtimeProvider baseUrl="https://api.quillmere.test">
          <DesktopNotices />
        </RealtimeProvider>
      </AuthProvider>,
    );
    await act(async () => {});
    return FakeSocket.latest();
  }

  it("shows realtime events while the launcher is out of view", async () => {
    const socket = await renderNotices();
    setVisibility("hidden");
    socket.receive({ type: "chat_message", fromId: "usr_mira", fromUsername: "MiraVale", preview: "gg wp" });
    socket.receive({ type: "friend_request", fromUsername: "Corvin" });
    socket.receive({ type: "party_invite", fromUsername: "Tessel" });
    socket.receive({ type: "party_message", fromUsername: "Quince", preview: "ready?" });
    socket.receive({ type: "party_update" });
    expect(shown).toEqual([
      { title: "MiraVale", body: "gg wp" },
      { title: "Quillmere", body: "Corvin wants to be friends" },
      { title: "Quillmere", body: "Tessel invited you to a party" },
      { title: "Quince (party)", body: "ready?" },
    ]);
    expect(FakeNotification.requestPermission).not.toHaveBeenCalled();
  });

  it("stays quiet while the launcher is in view", async () => {
    const socket = await renderNotices();
    socket.receive({ type: "friend_request", fromUsername: "Corvin" });
    expect(shown).toEqual([]);
  });

  interface RunningInstall {
    shell: ReturnType<typeof installFakeShell>;
    finish(result: unknown): void;
    fail(text: string): void;
  }
  const DONE = { title: "Quillmere", body: "The game files are installed — ready to play." };

  it.each<[string, DocumentVisibilityState, (install: RunningInstall) => Promise<void> | void, typeof shown]>([
    [
      "done, told by the event and by the answer",
      "hidden",
      async ({ shell, finish }) => {
        await shell.emit("patcher:done", "1.1.0");
        finish(null);
      },
      [DONE],
    ],
    [
      "failed",
      "hidden",
      ({ fail }) => fail("checksum mismatch on maps/arena.pak"),
      [{ title: "Quillmere", body: "Installation failed: checksum mismatch on maps/arena.pak" }],
    ],
    [
      "refused for want of room",
      "hidden",
      async ({ shell, fail }) => {
        await shell.emit("patcher:disk_space", { needed_bytes: 3 * 1024 ** 3, free_bytes: 512 * 1024 ** 2 });
        fail("insufficient disk space — free some space and retry");
      },
      [{ title: "Quillmere", body: "Installation failed: Not enough disk space: 3 GB needed, 512 MB free." }],
    ],
    ["cancelled", "hidden", ({ finish }) => finish({ cancelled: true, kept_bytes: 1024 }), []],
    ["done", "visible", ({ finish }) => finish(null), []],
  ])("tells of an install %s while the launcher is %s", async (_case, visibility, end, notices) => {
    const shell = installFakeShell();
    const notInstalled = () =>
      Promise.resolve({ state: { kind: "notInstalled", remote: "1.1.0", total_bytes: 4096, remaining_bytes: 4096 } });
    shell.answer("patcher_status", notInstalled, notInstalled);
    const install: RunningInstall = { shell, finish: () => {}, fail: () => {} };
    shell.answer(
      "patcher_install",
      () =>
        new Promise((resolve, reject) => {
          install.finish = resolve;
          install.fail = reject;
        }),
    );
    const view = renderApp({ path: "/home", user: testUser() });
    await view.userEvent.click(await screen.findByRole("button", { name: /^Install/ }));
    await shell.emit("patcher:progress", { file: "a.pak", overall_downloaded: 1024, overall_total: 4096 });

    setVisibility(visibility);
    await act(async () => end(install));
    expect(shown).toEqual(notices);
    delete window.__QUILLMERE__;
  });
});
