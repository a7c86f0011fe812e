import { useEffect, useEffectEvent, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

/** The open dialogs' cards, the one on top last: only that one answers Escape and keeps Tab inside. */
const openCards: HTMLElement[] = [];

const FOCUSABLE = 'a[href], button, input:not([type="hidden"]), select, textarea, [tabindex]';

/** What Tab stops at inside the card, in document order. */
function tabStops(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.matches(":disabled"),
  );
}

/** Wraps Tab from the last stop to the first and Shift+Tab from the first to the last. */
function keepTabInside(card: HTMLElement, event: KeyboardEvent) {
  const active = document.activeElement;
  // The chat dock and the toasts are drawn above the backdrop: focus a pointer put there stays there.
  if (active && active !== document.body && !card.contains(active)) return;
  const stops = tabStops(card);
  const at = stops.indexOf(active as HTMLElement);
  const leaving = event.shiftKey ? at <= 0 : at === -1 || at === stops.length - 1;
  if (!leaving) return;
  event.preventDefault();
  // With nothing to stop at, the card itself holds the focus.
  ((event.shiftKey ? stops.at(-1) : stops[0]) ?? card).focus();
}

interface ModalProps {
  /** The full-window layer behind the card. */
  backdropClassName: string;
  /** The card, which is the element named as the dialog. */
  className: string;
  /** The id of the element that names the dialog, normally its title. */
  labelledBy: string;
  /** Escape and a press on the backdrop call it; a dialog that must stay open for now leaves it out. */
  onDismiss?: () => void;
  /** Makes the card itself the form; the dialog checks its own fields and shows its own errors. */
  onSubmit?: (event: FormEvent<HTMLFormElement>) => void;
  children: ReactNode;
}

/**
 * A dialog over the whole window. Focus moves into the card when it opens (unless a field inside took it
 * already) and Tab cycles inside; when the dialog goes, focus goes back to the element that had it before.
 */
export function Modal({ backdropClassName, className, labelledBy, onDismiss, onSubmit, children }: ModalProps) {
  const [card, setCard] = useState<HTMLElement | null>(null);
  // Read while rendering: a field that focuses itself on mount has the focus before any effect runs.
  const [opener] = useState(() => document.activeElement);
  const dismiss = useEffectEvent(() => onDismiss?.());

  useEffect(() => {
    if (!card) return;
    openCards.push(card);
    if (!card.contains(document.activeElement)) (tabStops(card)[0] ?? card).focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (openCards.at(-1) !== card) return;
      if (event.key === "Escape") dismiss();
      else if (event.key === "Tab") keepTabInside(card, event);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      openCards.splice(openCards.indexOf(card), 1);
      // Focus that went with the card is lost (on the body); focus the player put elsewhere is left alone.
      const focusIsLost = document.activeElement === null || document.activeElement === document.body;
      if (focusIsLost && opener instanceof HTMLElement) opener.focus();
    };
  }, [card, opener]);

  const dialog = {
    ref: setCard,
    className,
    role: "dialog",
    "aria-modal": true,
    "aria-labelledby": labelledBy,
    tabIndex: -1,
  } as const;
  return (
    <div
      className={backdropClassName}
      onMouseDown={(event) => {
        if (event.target !== event.currentTarget) return;
        // Keeps the focus where it is, which matters when the dialog stays open.
        event.preventDefault();
        onDismiss?.();
      }}
    >
      {onSubmit ? (
        <form {...dialog} onSubmit={onSubmit} noValidate>
          {children}
        </form>
      ) : (
        <div {...dialog}>{children}</div>
      )}
    </div>
  );
}

/** The "×" in a dialog's corner; the class places it for that dialog. */
export function ModalCloseButton({ className, onClick }: { className: string; onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <button type="button" className={`icon-btn ${className}`} aria-label={t("common.close")} onClick={onClick}>
      ×
    </button>
  );
}
