import { useRef, type KeyboardEvent } from "react";

interface ChoiceChipsProps<T> {
  /** What the group chooses, read by assistive technology as the group's name. */
  label: string;
  choices: readonly T[];
  chosen: T;
  /** The text on a choice's chip. */
  nameOf: (choice: T) => string;
  onChoose: (choice: T) => void;
}

// Arrow keys step through the chips and wrap around at either end; Home and End jump to the ends.
const STEPS: Record<string, (index: number, count: number) => number> = {
  ArrowRight: (index, count) => (index + 1) % count,
  ArrowDown: (index, count) => (index + 1) % count,
  ArrowLeft: (index, count) => (index - 1 + count) % count,
  ArrowUp: (index, count) => (index - 1 + count) % count,
  Home: () => 0,
  End: (_, count) => count - 1,
};

/**
 * A row of chips of which exactly one is chosen, kept as a radio group: Tab enters it at the chosen chip (at the
 * first when none is), and the arrow keys move to a neighbour and choose it, as a row of radio buttons does.
 */
export function ChoiceChips<T>({ label, choices, chosen, nameOf, onChoose }: ChoiceChipsProps<T>) {
  const chips = useRef<(HTMLButtonElement | null)[]>([]);
  const chosenIndex = choices.indexOf(chosen);
  const tabStop = chosenIndex === -1 ? 0 : chosenIndex;

  const step = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const next = STEPS[event.key]?.(index, choices.length);
    if (next === undefined) return;
    event.preventDefault();
    chips.current[next]?.focus();
    if (choices[next] !== chosen) onChoose(choices[next]);
  };

  return (
    <div className="chips" role="radiogroup" aria-label={label}>
      {choices.map((choice, index) => (
        <button
          key={String(choice)}
          ref={(chip) => {
            chips.current[index] = chip;
          }}
          type="button"
          role="radio"
          aria-checked={index === chosenIndex}
          tabIndex={index === tabStop ? 0 : -1}
          className={`chip${index === chosenIndex ? " active" : ""}`}
          onClick={() => {
            if (choice !== chosen) onChoose(choice);
          }}
          onKeyDown={(event) => step(event, index)}
        >
          {nameOf(choice)}
        </button>
      ))}
    </div>
  );
}
