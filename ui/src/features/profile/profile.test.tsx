import { configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import i18n from "@/i18n";
import { backend, RequestError } from "@/lib/backend";
import { BACKEND_REQUIRED } from "@/lib/backend/errors";
import { MATCHES } from "@/lib/backend/mockData";
import type { Match, MatchHistoryPage, User } from "@/lib/backend/types";
import { renderApp, testUser } from "@/test/renderApp";
import { formatMatchDate } from "./matchHistory";

// The screens load through the mock's delays; a busy machine needs more than the default second.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

afterEach(async () => {
  vi.restoreAllMocks();
  await i18n.changeLanguage("en");
});

function matches(count: number, prefix: string, outcome: Match["outcome"] = "win"): Match[] {
  return Array.from({ length: count }, (_, index) => ({
    ...structuredClone(MATCHES[0]),
    id: `${prefix}${index}`,
    outcome,
  }));
}

function rows(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>(".match-row")];
}

async function openProfile(user: User = testUser()) {
  const app = renderApp({ path: "/profile", user });
  await screen.findByRole("heading", { name: user.username });
  return app;
}

describe("match dates", () => {
  const now = new Date(2025, 2, 14, 18, 0);
  it.each([
    ["a match of today", new Date(2025, 2, 14, 14, 5).toISOString(), "fr", "Aujourd'hui · 14:05"],
    ["an older match", new Date(2025, 2, 2, 9, 30).toISOString(), "fr", "2 mars · 09:30"],
    ["an older match in English", new Date(2025, 0, 31, 21, 7).toISOString(), "en", "31 Jan · 09:07 PM"],
    ["an unreadable date", "not a date", "en", ""],
  ])("writes %s", (_case, iso, language, text) => {
    const today = language === "fr" ? "Aujourd'hui" : "Today";
    expect(formatMatchDate(iso, language, today, now)).toBe(text);
  });
});

describe("profile match list", () => {
  it("loads pages of at most ten before the cursor and stops at twenty entries", async () => {
    const pages: MatchHistoryPage[] = [
      { items: matches(10, "a"), nextBefore: "c1" },
      { items: matches(6, "b"), nextBefore: "c2" },
      // The server offers more than asked and still has a cursor: the list keeps twenty.
      { items: matches(10, "c"), nextBefore: "c3" },
    ];
    const history = vi.spyOn(backend, "getMatchHistory").mockImplementation(async () => pages.shift()!);
    const app = await openProfile();
    await waitFor(() => expect(rows()).toHaveLength(10));

    await app.userEvent.click(screen.getByRole("button", { name: "Load more" }));
    await waitFor(() => expect(rows()).toHaveLength(16));
    await app.userEvent.click(screen.getByRole("button", { name: "Load more" }));
    await waitFor(() => expect(rows()).toHaveLength(20));

    expect(history.mock.calls.map(([query]) => query)).toEqual([
      { limit: 10 },
      { limit: 10, before: "c1" },
      { limit: 4, before: "c2" },
    ]);
    expect(screen.queryByRole("button", { name: "Load more" })).not.toBeInTheDocument();
  });

  it("asks for the chosen outcome and ignores a late answer for the previous filter", async () => {
    let answerAll: (page: MatchHistoryPage) => void = () => {};
    vi.spyOn(backend, "getMatchHistory").mockImplementation((query) =>
      query.outcome === "loss"
        ? Promise.resolve({ items: matches(2, "l", "loss") })
        : new Promise((resolve) => (answerAll = resolve)),
    );
    const app = await openProfile();
    expect(document.querySelectorAll(".profile-matches .skeleton")).toHaveLength(5);

    await app.userEvent.click(screen.getByRole("button", { name: "Losses" }));
    await waitFor(() => expect(rows()).toHaveLength(2));
    answerAll({ items: matches(10, "a") });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(rows()).toHaveLength(2);
    expect(rows()[0]).toHaveClass("outcome-loss");
    expect(screen.getByRole("button", { name: "Losses" })).toHaveClass("active");
  });

  it("shows an empty list when the history cannot be loaded", async () => {
    vi.spyOn(backend, "getMatchHistory").mockRejectedValue(new TypeError("Failed to fetch"));
    await openProfile();
    expect(await screen.findByText("No matches to show.")).toBeInTheDocument();
  });

  it("shows LP for ranked matches only and opens a match's details", async () => {
    const app = await openProfile();
    await waitFor(() => expect(rows()).toHaveLength(MATCHES.length));
    const [ranked, , normal] = rows();
    expect(within(ranked).getByText("Ranked")).toHaveClass("mode-pill", "mode-ranked");
    expect(ranked).toHaveTextContent("+18 LP");
    expect(within(normal).getByText("Normal")).toHaveClass("mode-normal");
    expect(normal).not.toHaveTextContent("LP");

    await app.userEvent.click(ranked);
    expect(screen.getByRole("dialog", { name: "Victory" })).toHaveTextContent("Blue Team");
  });
});

describe("profile header", () => {
  it("names the owned icon count, the region and the bio", async () => {
    await openProfile();
    expect(screen.getByText("4 icons owned · Europe")).toBeInTheDocument();
    expect(screen.getByText("Builds walls first, asks questions later.")).toBeInTheDocument();
  });
});

describe("account dialogs", () => {
  it.each([
    ["Edit profile", "Edit profile"],
    ["Change password", "Change password"],
    ["Delete account", "Delete your account"],
  ])(
    "%s closes on Escape, its ×, cancel and the backdrop, and gives the focus back to its button",
    async (button, title) => {
      const app = await openProfile();
      const opener = screen.getByRole("button", { name: button });
      const closers = [
        () => app.userEvent.keyboard("{Escape}"),
        () =>
          app.userEvent.click(
            within(screen.getByRole("dialog", { name: title })).getByRole("button", { name: "Close" }),
          ),
        () =>
          app.userEvent.click(
            within(screen.getByRole("dialog", { name: title })).getByRole("button", { name: "Cancel" }),
          ),
        () => app.userEvent.click(screen.getByRole("dialog", { name: title }).parentElement!),
      ];
      for (const close of closers) {
        await app.userEvent.click(opener);
        expect(screen.getByRole("dialog", { name: title })).toContainElement(document.activeElement as HTMLElement);
        await close();
        expect(screen.queryByRole("dialog", { name: title })).not.toBeInTheDocument();
        expect(opener).toHaveFocus();
      }
    },
  );
});

describe("change-password dialog", () => {
  async function submit(current: string, next: string, confirmation: string) {
    const app = await openProfile();
    await app.userEvent.click(screen.getByRole("button", { name: "Change password" }));
    const dialog = screen.getByRole("dialog", { name: "Change password" });
    expect(within(dialog).getByLabelText("Current password")).toHaveFocus();
    await app.userEvent.type(within(dialog).getByLabelText("Current password"), current);
    await app.userEvent.type(within(dialog).getByLabelText("New password"), next);
    await app.userEvent.type(within(dialog).getByLabelText("Confirm password"), confirmation);
    await app.userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    return dialog;
  }

  it.each([
    ["a short new password", "old-secret", "12345", "12345", undefined, "New password must be 6+ characters."],
    ["a mismatched confirmation", "old-secret", "123456", "123457", undefined, "Passwords don't match."],
    [
      "a wrong current password",
      "wrong",
      "123456",
      "123456",
      new RequestError(403, { error: "forbidden", message: "The current password is wrong." }),
      "Current password is incorrect.",
    ],
    [
      "another refusal",
      "old-secret",
      "123456",
      "123456",
      new RequestError(400, { error: "bad_request", message: "Too common" }),
      "Too common",
    ],
    ["the mock", "old-secret", "123456", "123456", new Error(BACKEND_REQUIRED), "The friend system needs the backend."],
  ])("reports %s inside the dialog and keeps the fields", async (_case, current, next, confirmation, failure, text) => {
    const change = vi.spyOn(backend, "changePassword");
    if (failure) change.mockRejectedValue(failure);
    const dialog = await submit(current, next, confirmation);
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(text);
    expect(within(dialog).getByLabelText("New password")).toHaveValue(next);
    if (!failure) expect(change).not.toHaveBeenCalled();
  });

  it("updates the password and closes", async () => {
    const change = vi.spyOn(backend, "changePassword").mockResolvedValue();
    await submit("old-secret", "new-secret", "new-secret");
    expect(await screen.findByText("Password updated.")).toBeInTheDocument();
    expect(change).toHaveBeenCalledWith("old-secret", "new-secret");
    expect(screen.queryByRole("dialog", { name: "Change password" })).not.toBeInTheDocument();
  });
});

describe("delete-account dialog", () => {
  it("deletes only after the exact user name and then signs out", async () => {
    const remove = vi.spyOn(backend, "deleteAccount").mockResolvedValue();
    const app = await openProfile();
    await app.userEvent.click(screen.getByRole("button", { name: "Delete account" }));
    const dialog = screen.getByRole("dialog", { name: "Delete your account" });
    const field = within(dialog).getByLabelText(/Username/);
    const confirm = within(dialog).getByRole("button", { name: "Delete forever" });

    for (const typed of ["wayfinder", "Wayfinde", ""]) {
      fireEvent.change(field, { target: { value: typed } });
      expect(confirm).toBeDisabled();
    }
    fireEvent.change(field, { target: { value: "  Wayfinder " } });
    expect(confirm).toBeEnabled();
    await app.userEvent.click(confirm);

    expect(await screen.findByText("Account deleted.")).toBeInTheDocument();
    expect(remove).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(app.currentPath()).toBe("/login"));
  });
});

describe("edit-profile dialog", () => {
  it("starts from the user, cuts the bio at 280 characters, saves and switches to the answered language", async () => {
    const edit = vi
      .spyOn(backend, "editProfile")
      .mockImplementation(async (changes) => ({ ...testUser(), ...changes }));
    const app = await openProfile();
    await app.userEvent.click(screen.getByRole("button", { name: "Edit profile" }));
    const dialog = screen.getByRole("dialog", { name: "Edit profile" });
    const bio = within(dialog).getByRole("textbox");
    expect(bio).toHaveValue("Builds walls first, asks questions later.");
    expect(within(dialog).getByRole("combobox", { name: "Region" })).toHaveValue("eu");

    fireEvent.change(bio, { target: { value: "x".repeat(300) } });
    expect(bio).toHaveValue("x".repeat(280));
    expect(dialog).toHaveTextContent("280/280");
    await app.userEvent.selectOptions(within(dialog).getByRole("combobox", { name: "Region" }), "");
    await app.userEvent.selectOptions(within(dialog).getByRole("combobox", { name: "Preferred language" }), "FR");
    await app.userEvent.click(within(dialog).getByRole("button", { name: "Save" }));

    expect(edit).toHaveBeenCalledWith({ bio: "x".repeat(280), region: "", language: "fr" });
    expect(await screen.findByText("Profil mis à jour")).toBeInTheDocument();
    expect(i18n.language).toBe("fr");
  });
});
