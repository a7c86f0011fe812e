import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { backend } from "@/lib/backend";
import { renderWithProviders, testUser } from "@/test/renderApp";
import { IconPickerProvider, useIconPicker } from "./IconPicker";
import { LpChange } from "./LpChange";
import { OnboardingTour, ONBOARDING_DONE_KEY } from "./OnboardingTour";
import { ProfileIcon } from "./ProfileIcon";
import { RankBadge } from "./RankBadge";
import { RankLabel } from "./RankLabel";

afterEach(() => vi.restoreAllMocks());

describe("LP change", () => {
  it.each([
    [18, "+18 LP", "text-accent"],
    [-14, "-14 LP", "text-danger"],
    [0, "0 LP", null],
  ])("%i reads %s in %s", (change, text, tone) => {
    render(<LpChange change={change} className="last-match-lp" />);
    const shown = screen.getByText(text);
    expect(shown).toHaveClass("last-match-lp");
    for (const other of ["text-accent", "text-danger"]) {
      if (other === tone) expect(shown).toHaveClass(other);
      else expect(shown).not.toHaveClass(other);
    }
  });
});

describe("profile icon", () => {
  it("scales glyph, glow and level badge with the size", async () => {
    // pi_rune is drawn at 22px when 40px wide.
    render(<ProfileIcon iconId="pi_rune" size="xl" level={30} glow />);
    const icon = document.querySelector<HTMLElement>(".profile-icon")!;
    expect(icon).toHaveClass("profile-icon-xl");
    expect(icon.style.width).toBe("88px");
    const glyph = await waitFor(() => {
      const found = icon.querySelector<HTMLElement>(".profile-icon-glyph");
      expect(found).not.toBeNull();
      return found!;
    });
    expect(glyph.style.fontSize).toBe("48px");
    expect(glyph).toHaveTextContent("※");
    expect(icon.style.boxShadow).toMatch(/^0(px)? 0(px)? 22px/);
    expect(icon.style.background).toContain("linear-gradient(135deg");
    const level = screen.getByText("30");
    expect(level.style.fontSize).toBe("19px");
    expect(level.style.bottom).toBe("-7px");
  });

  it("falls back to the default icon for an unknown id", async () => {
    render(<ProfileIcon iconId="pi_gone" size="sm" />);
    await waitFor(() => expect(document.querySelector(".profile-icon-glyph")).toHaveTextContent("◆"));
  });
});

describe("rank widgets", () => {
  it.each([
    [1, "GOLD I"],
    [4, "GOLD IV"],
    [0, "GOLD"],
    [5, "GOLD"],
    [undefined, "GOLD"],
  ])("writes division %s as %s", (division, text) => {
    render(<RankLabel tier="gold" division={division} />);
    expect(document.querySelector(".rank-label")).toHaveTextContent(new RegExp(`^${text}$`));
  });

  it.each([
    ["bronze", 1, 0],
    ["silver", 2, 0],
    ["gold", 3, 0],
    ["platinum", 0, 3],
    ["unranked", 0, 0],
  ])("marks %s with %i dots and %i squares", (tier, dots, squares) => {
    render(<RankBadge tier={tier} size={18} />);
    const badge = screen.getByRole("img", { name: `Rank: ${tier}` });
    expect(badge).toHaveClass("rank-badge", `rank-${tier}`);
    expect(badge.querySelectorAll("circle[r='1.6']")).toHaveLength(dots);
    expect(badge.querySelectorAll("rect")).toHaveLength(squares);
    expect(badge.querySelector(`#rb-${tier}-shield`)).not.toBeNull();
  });
});

describe("profile-icon picker", () => {
  function Opener() {
    const picker = useIconPicker();
    return (
      <button type="button" onClick={picker.open}>
        open picker
      </button>
    );
  }

  async function openPicker() {
    const view = renderWithProviders(
      <IconPickerProvider>
        <Opener />
      </IconPickerProvider>,
      { user: testUser() },
    );
    fireEvent.click(screen.getByRole("button", { name: "open picker" }));
    const dialog = await screen.findByRole("dialog", { name: "Profile Icon" });
    await within(dialog).findByText("Tide");
    return { ...view, dialog };
  }

  function card(dialog: HTMLElement, name: string) {
    return within(dialog).getByText(name).closest("button")!;
  }

  it("shows owned and locked icons with their prices", async () => {
    const { dialog } = await openPicker();
    expect(dialog).toHaveTextContent("4 of 12 owned");
    expect(card(dialog, "Rune")).toHaveTextContent("Equipped");
    expect(card(dialog, "Lodestar")).toHaveTextContent("1000 G / 250 ✦");
    expect(card(dialog, "Lodestar")).toBeDisabled();
    expect(card(dialog, "Ember")).toHaveTextContent("Ember800 G");
  });

  it("equips another owned icon at once and keeps it when the backend agrees", async () => {
    const equipped = { ...testUser(), iconId: "pi_tide" };
    const equip = vi.spyOn(backend, "equipIcon").mockResolvedValue(equipped);
    const { dialog } = await openPicker();
    fireEvent.click(card(dialog, "Tide"));
    expect(equip).toHaveBeenCalledWith("pi_tide");
    expect(await screen.findByText("Now wearing Tide.")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem("quillmere.auth.user")!).iconId).toBe("pi_tide");
  });

  it.each([
    ["the mock's backend-required error", new Error("friend_requests_require_backend"), "toast-warning"],
    ["any other failure", new Error("HTTP 500"), "toast-error"],
  ])("restores the previous icon after %s", async (_name, failure, toastClass) => {
    vi.spyOn(backend, "equipIcon").mockRejectedValue(failure);
    const { dialog } = await openPicker();
    fireEvent.click(card(dialog, "Lozenge"));
    expect(card(dialog, "Lozenge")).toHaveTextContent("Equipped");
    await waitFor(() => expect(document.querySelector(`.toast.${toastClass}`)).not.toBeNull());
    expect(card(dialog, "Rune")).toHaveTextContent("Equipped");
    expect(JSON.parse(localStorage.getItem("quillmere.auth.user")!).iconId).toBe("pi_rune");
  });

  it("closes when the current icon or the backdrop is chosen", async () => {
    const { dialog } = await openPicker();
    fireEvent.click(card(dialog, "Rune"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "open picker" }));
    fireEvent.mouseDown(await screen.findByRole("dialog").then((found) => found.parentElement!));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});

describe("onboarding tour", () => {
  it("walks through the four steps and remembers when it is done", () => {
    render(<OnboardingTour />);
    for (const title of ["Welcome to Quillmere", "Find a match", "Customize & progress"]) {
      expect(screen.getByRole("dialog", { name: title })).toBeInTheDocument();
      fireEvent.click(screen.getByRole("button", { name: "Next" }));
    }
    expect(screen.getByRole("dialog", { name: "Team up" })).toBeInTheDocument();
    expect(document.querySelectorAll(".ob-step.active")).toHaveLength(4);
    fireEvent.click(screen.getByRole("button", { name: "Let's play" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(localStorage.getItem(ONBOARDING_DONE_KEY)).toBe("1");
  });

  it("can be skipped, and stays away once done", () => {
    const { unmount } = render(<OnboardingTour />);
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(localStorage.getItem(ONBOARDING_DONE_KEY)).toBe("1");
    unmount();
    render(<OnboardingTour />);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("has no way out but its buttons: Escape and the backdrop leave it open, and Tab stays on its buttons", async () => {
    const user = userEvent.setup();
    render(
      <>
        <button type="button">Behind the tour</button>
        <OnboardingTour />
      </>,
    );
    const dialog = screen.getByRole("dialog", { name: "Welcome to Quillmere" });
    expect(dialog).toHaveAttribute("aria-modal", "true");
    const skip = screen.getByRole("button", { name: "Skip" });
    const next = screen.getByRole("button", { name: "Next" });
    expect(skip).toHaveFocus();

    await user.keyboard("{Escape}");
    await user.click(dialog.parentElement!);
    expect(dialog).toBeInTheDocument();
    expect(skip).toHaveFocus();

    const stops = [];
    for (const shift of [false, false, true, true]) {
      await user.tab({ shift });
      stops.push(document.activeElement);
    }
    expect(stops).toEqual([next, skip, next, skip]);
    expect(localStorage.getItem(ONBOARDING_DONE_KEY)).toBeNull();
  });
});
