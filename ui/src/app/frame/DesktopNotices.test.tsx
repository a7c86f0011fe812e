import { act, render } from "@testing-library/react";
import { FakeSocket } from "@/test/fakeSocket";
import { storeTestSignIn } from "@/test/renderApp";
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
});
