import { act, renderHook, screen } from "@testing-library/react";
import { renderWithProviders, testUser } from "@/test/renderApp";
import { notificationsKey } from "./notificationStore";
import { useNotifications } from "./NotificationProvider";
import { useToast } from "./ToastProvider";

function Probe() {
  const { items, unreadCount } = useNotifications();
  return (
    <div data-testid="probe" data-unread={unreadCount}>
      {items.map((item) => item.message).join("|")}
    </div>
  );
}

function storageEvent(key: string | null, newValue: string | null) {
  act(() => {
    window.dispatchEvent(new StorageEvent("storage", { key, newValue, storageArea: localStorage }));
  });
}

const entry = (id: number, message: string) => ({ id, kind: "system", title: "t", message, createdAt: 0, read: false });

describe("NotificationProvider", () => {
  it("loads the signed-in user's list and adopts what another window stores", async () => {
    const user = testUser();
    const key = notificationsKey(user.id);
    localStorage.setItem(key, JSON.stringify([entry(1, "stored")]));
    renderWithProviders(<Probe />, { user });
    const probe = await screen.findByText("stored");
    expect(probe).toHaveAttribute("data-unread", "1");

    const fromOtherWindow = Array.from({ length: 22 }, (_, i) => entry(40 - i, `w${40 - i}`));
    storageEvent(key, JSON.stringify(fromOtherWindow));
    expect(probe.textContent?.split("|")).toHaveLength(20);
    expect(probe.textContent).toMatch(/^w40\|w39/);

    storageEvent(notificationsKey("someone_else"), JSON.stringify([entry(1, "not mine")]));
    expect(probe.textContent).not.toContain("not mine");

    storageEvent(key, null);
    expect(probe).toHaveTextContent(/^$/);
  });

  it("is empty while signed out", () => {
    localStorage.setItem(notificationsKey(testUser().id), JSON.stringify([entry(1, "stored")]));
    renderWithProviders(<Probe />);
    expect(screen.getByTestId("probe")).toHaveTextContent(/^$/);
  });

  it.each<[string, () => unknown, string]>([
    ["useToast", () => useToast(), "useToast must be used within ToastProvider"],
    ["useNotifications", () => useNotifications(), "useNotifications must be used within NotificationProvider"],
  ])("%s outside its provider is reported", (_name, hook, message) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(hook)).toThrow(message);
    error.mockRestore();
  });
});
