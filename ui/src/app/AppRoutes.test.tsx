import { act, configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { changeLanguage } from "@/i18n";
import { BackendClient, backend } from "@/lib/backend";
import { InvalidAnswerError, REQUEST_TIMEOUT_MS } from "@/lib/backend/errors";
import { USER_KEY, storeSignIn } from "@/lib/backend/session";
import type { DailyQuest, User } from "@/lib/backend/types";
import { renderApp, testUser } from "@/test/renderApp";

// Signing out waits for the mock's answers, which take longer than a second on a busy machine.
configure({ asyncUtilTimeout: 5000 });

afterEach(async () => {
  vi.restoreAllMocks();
  await changeLanguage("en");
});

describe("records the page cannot use", () => {
  it.each(["rank", "currency", "ownedIconIds"] as const)(
    "starts signed out, not blank, when the stored user and the backend's both lack %s",
    async (field) => {
      const damaged: Partial<User> = testUser();
      delete damaged[field];
      storeSignIn("tok", damaged as User);
      vi.spyOn(backend, "getCurrentUser").mockRejectedValue(new InvalidAnswerError("/me", `${field}: missing`));
      const app = renderApp({ path: "/home" });
      expect(await screen.findByRole("button", { name: "Sign in" })).toBeInTheDocument();
      expect(app.currentPath()).toBe("/login");
      expect(localStorage.getItem(USER_KEY)).toBeNull();
    },
  );

  it("shows a screen that fails to draw as a short message with Reload and Sign out, in the chosen language", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    // The mock is trusted and not read through the schemas, so it can hand a screen what no backend answer could.
    vi.spyOn(backend, "getDailyQuests").mockResolvedValue([null as unknown as DailyQuest]);
    await changeLanguage("fr");
    const app = renderApp({ path: "/home", user: testUser() });

    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Un problème est survenu sur cet écran.");
    expect(within(alert).getByRole("button", { name: "Recharger" })).toBeEnabled();
    await app.userEvent.click(within(alert).getByRole("button", { name: "Se déconnecter" }));

    await waitFor(() => expect(app.currentPath()).toBe("/login"));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(localStorage.getItem(USER_KEY)).toBeNull();
  });
});

describe("a backend that stops answering", () => {
  /** The page's real client against a backend that never answers, so that only the time limit ends a request. */
  function stalledClient(): BackendClient {
    vi.stubGlobal(
      "fetch",
      vi.fn(
        (_url: string, init?: RequestInit) =>
          new Promise<Response>((_resolve, reject) =>
            init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
          ),
      ),
    );
    return new BackendClient("https://api.quillmere.test", () => {});
  }

  async function flush(ms: number) {
    await act(() => vi.advanceTimersByTimeAsync(ms));
  }

  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each<[string, () => Promise<void>]>([
    [
      "ends “Signing in…” with the sign-in failure",
      async () => {
        const client = stalledClient();
        vi.spyOn(backend, "signIn").mockImplementation((email, password) => client.signIn(email, password));
        renderApp({ path: "/login" });
        await flush(0);
        fireEvent.change(screen.getByLabelText("Email"), { target: { value: "ann@quillmere.test" } });
        fireEvent.change(document.querySelector('input[type="password"]')!, { target: { value: "secret1" } });
        fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
        await flush(REQUEST_TIMEOUT_MS - 1);
        expect(screen.getByRole("button", { name: "Signing in…" })).toBeDisabled();
        await flush(1);
        expect(screen.getByRole("alert")).toHaveTextContent("Something went wrong.");
        expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();
      },
    ],
    [
      "ends “Loading…” at start with the stored sign-in",
      async () => {
        const client = stalledClient();
        vi.spyOn(backend, "getCurrentUser").mockImplementation(() => client.getCurrentUser());
        const app = renderApp({ path: "/friends", user: testUser() });
        await flush(REQUEST_TIMEOUT_MS - 1);
        expect(screen.getByText("Loading…")).toHaveClass("boot");
        await flush(1);
        expect(screen.queryByText("Loading…")).not.toBeInTheDocument();
        expect(app.currentPath()).toBe("/friends");
      },
    ],
    [
      "ends a sign-out whose party leave never answers",
      async () => {
        const client = stalledClient();
        vi.spyOn(backend, "leaveParty").mockImplementation(() => client.leaveParty());
        const app = renderApp({ path: "/home", user: testUser() });
        await flush(1000);
        fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
        await flush(REQUEST_TIMEOUT_MS - 1);
        expect(app.currentPath()).toBe("/home");
        // Then the mock's own sign-out, which takes a moment.
        await flush(1000);
        expect(app.currentPath()).toBe("/login");
        expect(localStorage.getItem(USER_KEY)).toBeNull();
      },
    ],
  ])("%s after 20 s", async (_case, flow) => {
    await flow();
  });
});

describe("routes and guards", () => {
  it.each([
    ["the start address", "/"],
    ["an unknown path", "/nowhere/at/all"],
    ["a signed-in route", "/shop"],
    ["a full-screen route", "/match-recap"],
  ])("sends a guest from %s to /login", async (_name, path) => {
    const app = renderApp({ path });
    expect(await screen.findByRole("button", { name: "Sign in" })).toBeInTheDocument();
    expect(app.currentPath()).toBe("/login");
  });

  it.each([
    ["the start address", "/"],
    ["an unknown path", "/nowhere"],
    ["the sign-in route", "/login"],
    ["the reset route", "/reset?token=abc"],
  ])("sends a signed-in player from %s to /home", async (_name, path) => {
    const app = renderApp({ path, user: testUser() });
    await waitFor(() => expect(app.currentPath()).toBe("/home"));
    expect(await screen.findByRole("navigation")).toBeInTheDocument();
  });

  it("shows the boot block while the stored sign-in is being confirmed", async () => {
    renderApp({ path: "/friends", user: testUser() });
    expect(screen.getByText("Loading…")).toHaveClass("boot");
    expect(await screen.findByRole("heading", { name: "Friends" })).toBeInTheDocument();
    expect(screen.queryByText("Loading…")).not.toBeInTheDocument();
  });

  it("draws the main frame around a signed-in screen", async () => {
    const user = { ...testUser(), currency: { soft: 12450, premium: 120 } };
    renderApp({ path: "/play", user });
    const nav = await screen.findByRole("navigation");
    const links = within(nav).getAllByRole("link");
    expect(links.map((link) => link.getAttribute("href"))).toEqual([
      "/home",
      "/play",
      "/champions",
      "/shop",
      "/friends",
      "/profile",
      "/settings",
    ]);
    expect(within(nav).getByRole("link", { name: /Play/ })).toHaveClass("active");
    expect(within(nav).getByRole("link", { name: /Home/ })).not.toHaveClass("active");
    expect(screen.getByTitle("Connected as Wayfinder")).toHaveTextContent("Wayfinder");
    expect(screen.getByTitle("Change profile icon")).toHaveTextContent("45 LP");
    expect(screen.getByText("12,450 G")).toHaveClass("cur-soft");
    expect(screen.getByText("120 ✦")).toHaveClass("cur-premium");
    expect(
      within(screen.getByTitle("Change profile icon")).getByRole("img", { name: "Rank: gold" }),
    ).toBeInTheDocument();
  });

  it("shows champion select without the frame, inside a full-screen block", async () => {
    renderApp({ path: "/champion-select", user: testUser() });
    const heading = await screen.findByRole("heading", { name: "Champion Select" });
    expect(heading.closest(".fullscreen-page")).not.toBeNull();
    expect(screen.queryByRole("navigation")).not.toBeInTheDocument();
  });

  it("signs out from the sidebar and lands on the sign-in screen", async () => {
    const app = renderApp({ path: "/home", user: testUser() });
    await app.userEvent.click(await screen.findByRole("button", { name: "Sign out" }));
    expect(await screen.findByRole("button", { name: "Sign in" })).toBeInTheDocument();
    expect(app.currentPath()).toBe("/login");
  });

  it("signs in against the mock and opens the home screen", async () => {
    const app = renderApp({ path: "/login" });
    await app.userEvent.type(await screen.findByLabelText("Email"), "player@quillmere.test");
    await app.userEvent.type(screen.getByLabelText("Password"), "secret");
    await app.userEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await waitFor(() => expect(app.currentPath()).toBe("/home"), { timeout: 2000 });
  });
});
