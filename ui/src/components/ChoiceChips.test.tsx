import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { ChoiceChips } from "./ChoiceChips";

const LIMITS = [null, 1, 2, 5] as const;
type Limit = (typeof LIMITS)[number];
const nameOf = (limit: Limit) => (limit === null ? "Off" : `${limit} MB/s`);

/** The group as a screen holds it: the chosen value in state, every choice also reported to `chosen`. */
function Limits({ initial, chosen }: { initial: Limit | 7; chosen: (limit: Limit) => void }) {
  const [value, setValue] = useState<Limit | 7>(initial);
  return (
    <>
      <button type="button">Before</button>
      <ChoiceChips<Limit | 7>
        label="Download limit"
        choices={LIMITS}
        chosen={value}
        nameOf={(limit) => nameOf(limit as Limit)}
        onChoose={(limit) => {
          chosen(limit as Limit);
          setValue(limit);
        }}
      />
      <button type="button">After</button>
    </>
  );
}

function renderLimits(initial: Limit | 7) {
  const chosen = vi.fn();
  render(<Limits initial={initial} chosen={chosen} />);
  return { chosen, user: userEvent.setup() };
}

const checkedName = () =>
  screen
    .getAllByRole("radio")
    .filter((chip) => chip.getAttribute("aria-checked") === "true")
    .map((chip) => chip.textContent);

describe("choice chips", () => {
  it("is a named radio group with the chosen chip checked, a null choice among them", () => {
    renderLimits(null);
    const group = screen.getByRole("radiogroup", { name: "Download limit" });
    expect(group).toContainElement(screen.getByRole("radio", { name: "Off" }));
    expect(screen.getAllByRole("radio").map((chip) => chip.textContent)).toEqual(["Off", "1 MB/s", "2 MB/s", "5 MB/s"]);
    expect(checkedName()).toEqual(["Off"]);
    expect(screen.getByRole("radio", { name: "Off" })).toHaveClass("active");
  });

  it("chooses a clicked chip once, and nothing when the chosen one is clicked again", async () => {
    const { chosen, user } = renderLimits(null);
    await user.click(screen.getByRole("radio", { name: "2 MB/s" }));
    await user.click(screen.getByRole("radio", { name: "2 MB/s" }));
    expect(chosen.mock.calls).toEqual([[2]]);
    expect(checkedName()).toEqual(["2 MB/s"]);
  });

  it.each([
    ["{ArrowRight}", 1, 2],
    ["{ArrowDown}", 1, 2],
    ["{ArrowLeft}", 1, null],
    ["{ArrowUp}", 1, null],
    ["{ArrowRight}", 5, null],
    ["{ArrowLeft}", null, 5],
    ["{Home}", 2, null],
    ["{End}", 1, 5],
  ] as const)("moves with %s from %j to %j, choosing and focusing it", async (key, from, to) => {
    const { chosen, user } = renderLimits(from);
    await user.tab();
    await user.tab();
    expect(screen.getByRole("radio", { name: nameOf(from) })).toHaveFocus();
    await user.keyboard(key);
    expect(screen.getByRole("radio", { name: nameOf(to) })).toHaveFocus();
    expect(chosen.mock.calls).toEqual([[to]]);
    expect(checkedName()).toEqual([nameOf(to)]);
  });

  it("leaves other keys to the page and chooses nothing on them", async () => {
    const { chosen, user } = renderLimits(1);
    await user.click(screen.getByRole("radio", { name: "1 MB/s" }));
    await user.keyboard("a{Escape}");
    expect(screen.getByRole("radio", { name: "1 MB/s" })).toHaveFocus();
    expect(chosen).not.toHaveBeenCalled();
  });

  it("is one stop for Tab, at the chosen chip", async () => {
    const { user } = renderLimits(2);
    await user.tab();
    await user.tab();
    expect(screen.getByRole("radio", { name: "2 MB/s" })).toHaveFocus();
    await user.tab();
    expect(screen.getByRole("button", { name: "After" })).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByRole("radio", { name: "2 MB/s" })).toHaveFocus();
  });

  it("is entered at its first chip when the value held is none of its choices, and checks none", async () => {
    const { chosen, user } = renderLimits(7);
    expect(checkedName()).toEqual([]);
    await user.tab();
    await user.tab();
    expect(screen.getByRole("radio", { name: "Off" })).toHaveFocus();
    await user.keyboard("{ArrowRight}");
    expect(chosen.mock.calls).toEqual([[1]]);
  });
});
