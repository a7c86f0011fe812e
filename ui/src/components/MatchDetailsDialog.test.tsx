import { act, configure, fireEvent, screen, within } from "@testing-library/react";
import { changeLanguage, type LanguageCode } from "@/i18n";
import { MATCHES } from "@/lib/backend/mockData";
import type { Match } from "@/lib/backend/types";
import { renderWithProviders } from "@/test/renderApp";
import { MatchDetailsDialog } from "./MatchDetailsDialog";

// The screens load through the mock's delays; a busy machine needs more than the default second.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

function sampleMatch(changes: Partial<Match> = {}): Match {
  return { ...structuredClone(MATCHES[0]), ...changes };
}

function barWidths(kind: "dmg" | "heal"): string[] {
  return [...document.querySelectorAll<HTMLElement>(`.mdm-bar-${kind} .mdm-bar-fill`)].map((fill) => fill.style.width);
}

describe("match details dialog", () => {
  it("shows the outcome, rewards, both teams and the winner mark, with champion names once known", async () => {
    renderWithProviders(<MatchDetailsDialog match={sampleMatch()} onClose={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: "Victory" });
    expect(dialog).toHaveTextContent("23:14");
    expect(within(dialog).getByText("+18 LP")).toHaveClass("text-accent");
    expect(within(dialog).getByText("+320 G")).toBeInTheDocument();
    expect(within(dialog).getByRole("heading", { name: "Blue Team · Winner" })).toBeInTheDocument();
    expect(within(dialog).getByRole("heading", { name: "Red Team" })).toBeInTheDocument();
    const me = dialog.querySelector(".mdm-player.me")!;
    expect(me).toHaveTextContent("WayfinderYou");
    expect(await within(me as HTMLElement).findByText("Ivywarden")).toBeInTheDocument();
    // The largest damage in the match (22,100) fills its bar; the others are measured against it.
    expect(barWidths("dmg")[1]).toBe("100%");
    expect(me).toHaveTextContent("18,400");
  });

  it("marks the red team as winner of a loss and draws every healing bar empty when nobody healed", () => {
    const match = sampleMatch({ outcome: "loss", lpChange: -14 });
    for (const player of [...match.blueTeam, ...match.redTeam]) player.stats.healingDone = 0;
    renderWithProviders(<MatchDetailsDialog match={match} onClose={() => {}} />);
    expect(screen.getByRole("heading", { name: "Red Team · Winner" })).toBeInTheDocument();
    expect(screen.getByText("-14 LP")).toHaveClass("text-danger");
    expect(barWidths("heal")).toEqual(["0%", "0%", "0%", "0%", "0%", "0%"]);
  });

  describe("in the interface language", () => {
    afterEach(() => changeLanguage("en"));

    it.each([
      ["en", "Mar 14, 2025", "2:05 PM"],
      ["fr", "14 mars 2025", "14:05"],
      ["de", "14.03.2025", "14:05"],
      ["es", "14 mar 2025", "14:05"],
      ["zh", "2025年3月14日", "14:05"],
    ] as const)("writes the match's date in %s as %s, %s", async (language: LanguageCode, date, time) => {
      await act(() => changeLanguage(language));
      renderWithProviders(
        <MatchDetailsDialog
          match={sampleMatch({ date: new Date(2025, 2, 14, 14, 5).toISOString() })}
          onClose={() => {}}
        />,
      );
      expect(document.querySelector(".mdm-meta")).toHaveTextContent(date);
      expect(document.querySelector(".mdm-meta")).toHaveTextContent(time);
    });
  });

  it("closes on its close button and on a click outside the card, not inside it", () => {
    const onClose = vi.fn();
    renderWithProviders(<MatchDetailsDialog match={sampleMatch()} onClose={onClose} />);
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector(".mdm-backdrop")!);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
