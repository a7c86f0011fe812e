import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { ONBOARDING_DONE_KEY } from "@/components/OnboardingTour";
import { changeLanguage } from "@/i18n";
import { backend } from "@/lib/backend";
import { CHAMPIONS } from "@/lib/backend/mockData";
import type { Champion, DailyQuest } from "@/lib/backend/types";
import { renderApp, renderWithProviders, testUser } from "@/test/renderApp";
import { ChampionSpotlight, SPOTLIGHT_INTERVAL_MS } from "./ChampionSpotlight";
import { DailyQuests, questPercent } from "./DailyQuests";

const quest = (changes: Partial<DailyQuest>): DailyQuest => ({
  id: "dq_win3",
  title: "Server title",
  description: "Server description",
  progress: 0,
  target: 3,
  rewardXp: 150,
  rewardSoft: 200,
  ...changes,
});

afterEach(async () => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  await changeLanguage("en");
});

describe("daily quests", () => {
  it("reads known quests from the catalogue, in the interface language, and others in the server's words", async () => {
    renderWithProviders(<DailyQuests quests={[quest({ id: "dq_kda" }), quest({ id: "dq_brand_new" })]} />);
    expect(screen.getByText("Clean Sweep")).toBeInTheDocument();
    expect(screen.getByText("Finish a match with 0 deaths.")).toBeInTheDocument();
    expect(screen.getByText("Server title")).toBeInTheDocument();
    expect(screen.getByText("Server description")).toBeInTheDocument();

    await act(() => changeLanguage("fr"));
    expect(screen.queryByText("Clean Sweep")).not.toBeInTheDocument();
    expect(screen.getByText("Server title")).toBeInTheDocument();
  });

  it("marks a quest past its target as done with a full bar", () => {
    renderWithProviders(
      <DailyQuests quests={[quest({ id: "dq_walls25", progress: 5, target: 4, rewardSoft: 150, rewardXp: 100 })]} />,
    );
    const card = screen.getByRole("article");
    expect(card).toHaveClass("done");
    expect(within(card).getByText("5 / 4")).toBeInTheDocument();
    expect(within(card).getByText("+150 G")).toBeInTheDocument();
    expect(within(card).getByText("+100 XP")).toBeInTheDocument();
    expect(within(card).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "100");
  });

  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [5, 4, 100],
    [0, 0, 100],
  ])("fills %d of %d to %d percent", (progress, target, percent) => {
    expect(questPercent(quest({ progress, target }))).toBe(percent);
  });
});

describe("champion spotlight", () => {
  const champions: Champion[] = ["Ivywarden", "Mazebreaker", "Thornveil"].map((name, i) => ({
    ...CHAMPIONS[0],
    id: `ch_${i}`,
    name,
  }));

  function current() {
    return screen.getByRole("link").querySelector(".spotlight-name")?.textContent;
  }

  it("moves to the next champion every 6.5 s and wraps round", () => {
    vi.useFakeTimers();
    render(
      <MemoryRouter>
        <ChampionSpotlight champions={champions} />
      </MemoryRouter>,
    );
    expect(current()).toBe("Ivywarden");
    expect(screen.getByRole("button", { name: "Ivywarden" })).toHaveClass("active");
    act(() => vi.advanceTimersByTime(SPOTLIGHT_INTERVAL_MS - 1));
    expect(current()).toBe("Ivywarden");
    act(() => vi.advanceTimersByTime(1));
    expect(current()).toBe("Mazebreaker");
    act(() => vi.advanceTimersByTime(SPOTLIGHT_INTERVAL_MS));
    expect(current()).toBe("Thornveil");
    act(() => vi.advanceTimersByTime(SPOTLIGHT_INTERVAL_MS));
    expect(current()).toBe("Ivywarden");

    fireEvent.click(screen.getByRole("button", { name: "Thornveil" }));
    expect(current()).toBe("Thornveil");
    expect(screen.getByRole("button", { name: "Thornveil" })).toHaveClass("active");
  });

  it("stays on its champion while the page is hidden, and gives it a full turn when shown again", () => {
    vi.useFakeTimers();
    let visibility: DocumentVisibilityState = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    const setVisibility = (state: DocumentVisibilityState) => {
      visibility = state;
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
    };
    render(
      <MemoryRouter>
        <ChampionSpotlight champions={champions} />
      </MemoryRouter>,
    );
    act(() => vi.advanceTimersByTime(SPOTLIGHT_INTERVAL_MS - 1000));
    setVisibility("hidden");
    expect(vi.getTimerCount()).toBe(0);
    act(() => vi.advanceTimersByTime(10 * SPOTLIGHT_INTERVAL_MS));
    expect(current()).toBe("Ivywarden");

    setVisibility("visible");
    act(() => vi.advanceTimersByTime(SPOTLIGHT_INTERVAL_MS - 1));
    expect(current()).toBe("Ivywarden");
    act(() => vi.advanceTimersByTime(1));
    expect(current()).toBe("Mazebreaker");
  });

  it("shows the role, the first three abilities and a way to all champions", () => {
    render(
      <MemoryRouter>
        <ChampionSpotlight champions={champions.slice(0, 1)} />
      </MemoryRouter>,
    );
    const card = screen.getByRole("link");
    expect(card).toHaveAttribute("href", "/champions");
    expect(card).toHaveTextContent("Controller");
    expect(within(card).getByText("Overgrowth")).toBeInTheDocument();
    expect(within(card).getByText("Living Wall")).toBeInTheDocument();
    expect(within(card).queryByText("Verdant Maze")).not.toBeInTheDocument();
  });
});

describe("home screen", () => {
  it("shows the hero, quests, last match, spotlight and news, and opens the last match's details", async () => {
    localStorage.setItem(ONBOARDING_DONE_KEY, "1");
    const view = renderApp({ path: "/home", user: testUser() });
    const hero = (await screen.findByRole("heading", { name: "The maze rises." })).closest("section")!;
    expect(within(hero).getByRole("link", { name: "Play" })).toHaveClass("pb", "pb-play");
    expect(await screen.findByText("Victory x3")).toBeInTheDocument();
    expect(await screen.findByRole("heading", { name: "Champion Spotlight" })).toBeInTheDocument();
    const news = await screen.findByRole("link", { name: /Double XP weekend/ });
    expect(news).toHaveAttribute("target", "_blank");
    expect(within(news).getByText("event")).toHaveClass("tag", "tag-event");

    const lastMatch = await screen.findByRole("button", { name: /View full match/ });
    expect(lastMatch).toHaveClass("outcome-win");
    expect(lastMatch).toHaveTextContent("+18 LP");
    expect(lastMatch).toHaveTextContent("7 / 2 / 11");
    expect(lastMatch).toHaveTextContent("23:14");
    await view.userEvent.click(lastMatch);
    expect(screen.getByRole("dialog")).toHaveClass("mdm-modal");
  });

  it("leaves out a section that fails to load and shows the rest", async () => {
    localStorage.setItem(ONBOARDING_DONE_KEY, "1");
    vi.spyOn(backend, "getDailyQuests").mockRejectedValue(new Error("HTTP 500"));
    vi.spyOn(backend, "getRecentMatches").mockRejectedValue(new Error("HTTP 500"));
    renderApp({ path: "/home", user: testUser() });
    expect(await screen.findByRole("link", { name: /Double XP weekend/ })).toBeInTheDocument();
    expect(await screen.findByRole("heading", { name: "Champion Spotlight" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Daily Quests" })).not.toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Last Match" })).not.toBeInTheDocument();
  });

  it("greets a new player with the onboarding tour", async () => {
    renderApp({ path: "/home", user: testUser() });
    expect(await screen.findByRole("dialog", { name: "Welcome to Quillmere" })).toBeInTheDocument();
  });
});
