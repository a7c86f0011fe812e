import { configure, screen, waitFor, within } from "@testing-library/react";
import { renderApp, testUser } from "@/test/renderApp";
import { masteryProgress } from "./mastery";

// The screens load through the mock's delays; a busy machine needs more than the default second.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

describe("mastery progress", () => {
  it.each([
    ["half way from level 0", 0, 250, 0, 500, 50],
    ["inside a middle level", 3, 4200, 3500, 7000, 20],
    ["at the top threshold", 7, 30_000, 30_000, 30_000, 0],
    ["past the top threshold", 7, 30_001, 30_000, 30_000, 100],
    ["below its own level's threshold", 2, 100, 1500, 3500, 0],
    ["beyond the table", 9, 50_000, 30_000, 30_000, 100],
  ])("%s", (_case, level, xp, current, next, percent) => {
    expect(masteryProgress(level, xp)).toEqual({ current, next, percent });
  });
});

describe("champions screen", () => {
  it("lists every champion with its mastery or lock and opens an owned one's mastery and play button", async () => {
    const app = renderApp({ path: "/champions", user: testUser() });
    const owned = await screen.findByRole("button", { name: /Ivywarden/ });
    expect(owned).toHaveTextContent("Mastery lvl 3");
    expect(screen.getByRole("button", { name: /Mazebreaker/ })).toHaveTextContent("Locked");

    await app.userEvent.click(owned);
    const dialog = screen.getByRole("dialog", { name: "Ivywarden" });
    expect(dialog).toHaveTextContent("Lv. 3 · 4,200 / 7,000 XP");
    expect(within(dialog).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "20");
    expect(within(dialog).getByText("Verdant Maze")).toBeInTheDocument();

    await app.userEvent.click(within(dialog).getByRole("button", { name: "Play as Ivywarden" }));
    await waitFor(() => expect(app.currentPath()).toBe("/play"));
    expect(screen.queryByRole("dialog", { name: "Ivywarden" })).not.toBeInTheDocument();
  });

  it("sends a locked champion's reader to the shop", async () => {
    const app = renderApp({ path: "/champions", user: testUser() });
    await app.userEvent.click(await screen.findByRole("button", { name: /Mazebreaker/ }));
    const dialog = screen.getByRole("dialog", { name: "Mazebreaker" });
    expect(dialog).toHaveTextContent("Locked — unlock in shop");
    expect(within(dialog).queryByRole("progressbar")).not.toBeInTheDocument();
    await app.userEvent.click(within(dialog).getByRole("button", { name: "Unlock in Shop" }));
    await waitFor(() => expect(app.currentPath()).toBe("/shop"));
  });
});
