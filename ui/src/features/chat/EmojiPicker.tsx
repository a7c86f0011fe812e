import { useEffect, useRef, useState, type RefObject } from "react";
import { EMOJI_CATEGORIES } from "./chatRules";

interface EmojiPickerProps {
  /** The button that toggles the picker: a press on it is not a press outside. */
  toggleButton: RefObject<HTMLButtonElement | null>;
  onPick(emoji: string): void;
  onClose(): void;
}

export function EmojiPicker({ toggleButton, onPick, onClose }: EmojiPickerProps) {
  const [category, setCategory] = useState(0);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!root.current?.contains(target) && !toggleButton.current?.contains(target)) onClose();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("mousedown", onMouseDown);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("mousedown", onMouseDown);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [toggleButton, onClose]);

  // Keeps the focus in the text field while the picker is used.
  const keepFocus = (event: React.MouseEvent) => event.preventDefault();

  return (
    <div className="ep-root" ref={root}>
      <div className="ep-tabs" role="tablist">
        {EMOJI_CATEGORIES.map((entry, index) => (
          <button
            key={entry.key}
            type="button"
            role="tab"
            aria-selected={index === category}
            aria-label={entry.key}
            className={`ep-tab${index === category ? " active" : ""}`}
            onMouseDown={keepFocus}
            onClick={() => setCategory(index)}
          >
            {entry.emoji[0]}
          </button>
        ))}
      </div>
      <div className="ep-grid">
        {EMOJI_CATEGORIES[category].emoji.map((emoji) => (
          <button key={emoji} type="button" className="ep-emoji" onMouseDown={keepFocus} onClick={() => onPick(emoji)}>
            {emoji}
          </button>
        ))}
      </div>
    </div>
  );
}
