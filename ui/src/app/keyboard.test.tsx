import { configure, screen, waitFor, within } from "@testing-library/react";
import type { UserEvent } from "@testing-library/user-event";
import { ONBOARDING_DONE_KEY } from "@/components/OnboardingTour";
import { backend } from "@/lib/backend";
import type { ChatMessage } from "@/lib/backend/types";
import { renderApp, testUser } from "@/test/renderApp";

// Whole paths through the page on the mock's delays.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => vi.restoreAllMocks());

/** Presses Tab until `target` has the focus, as a player without a mouse would; fails if it never gets there. */
async function tabTo(user: UserEvent, target: HTMLElement) {
  for (let presses = 0; presses < 80 && document.activeElement !== target; presses++) await user.tab();
  expect(document.activeElement).toBe(target);
}

function navLink(name: string): HTMLElement {
  return within(screen.getByRole("navigation")).getByRole("link", { name });
}

describe("the keyboard alone", () => {
  it("signs in, skips the tour, picks a mode, queues and cancels", async () => {
    const { userEvent: user, currentPath } = renderApp({ path: "/login" });
    expect(await screen.findByLabelText("Email")).toHaveFocus();
    await user.keyboard("keys@quillmere.test");
    await tabTo(user, screen.getByLabelText("Password"));
    await user.keyboard("any-password{Enter}");

    const tour = await screen.findByRole("dialog", { name: "Welcome to Quillmere" });
    await tabTo(user, within(tour).getByRole("button", { name: "Skip" }));
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());

    await tabTo(user, navLink("Play"));
    await user.keyboard("{Enter}");
    expect(currentPath()).toBe("/play");
    const normal = screen.getByRole("tab", { name: "Normal 3v3" });
    await tabTo(user, normal);
    await user.keyboard(" ");
    expect(normal).toHaveAttribute("aria-selected", "true");

    await tabTo(user, await screen.findByRole("button", { name: "Find Match" }));
    await user.keyboard("{Enter}");
    const search = await screen.findByRole("dialog", { name: "Searching for match" });
    await tabTo(user, within(search).getByRole("button", { name: "Cancel" }));
    await user.keyboard(" ");
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Searching for match" })).not.toBeInTheDocument());
  });

  it("opens a friend's conversation, sends a message and closes the tab", async () => {
    const me = testUser();
    const sent: ChatMessage = {
      id: "m1",
      fromId: me.id,
      toId: "usr_mira",
      body: "gg",
      createdAt: new Date().toISOString(),
    };
    const send = vi.spyOn(backend, "sendChatMessage").mockResolvedValue(sent);
    localStorage.setItem(ONBOARDING_DONE_KEY, "1");
    const { userEvent: user } = renderApp({ path: "/home", user: me });

    await screen.findByRole("navigation");
    await tabTo(user, navLink("Friends"));
    await user.keyboard("{Enter}");
    const row = (await screen.findByRole("link", { name: /MiraVale/ })).closest(".friends-row") as HTMLElement;
    await tabTo(user, within(row).getByRole("button", { name: "Message" }));
    await user.keyboard("{Enter}");

    const panel = await screen.findByRole("region", { name: "MiraVale" });
    await tabTo(user, within(panel).getByRole("textbox"));
    await user.keyboard("gg{Enter}");
    expect(send).toHaveBeenCalledExactlyOnceWith("usr_mira", "gg");
    expect(await within(panel).findByText("gg")).toBeInTheDocument();

    // The tab's own close button, beside the button that opens the tab.
    const closeTab = screen.getAllByRole("button", { name: "Close" }).find((button) => !panel.contains(button))!;
    await tabTo(user, closeTab);
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("region", { name: "MiraVale" })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /MiraVale/ })).not.toBeInTheDocument();
  });
});
