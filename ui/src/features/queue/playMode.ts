import type { MatchMode } from "@/lib/backend/types";

export const PLAY_MODE_KEY = "quillmere.play.mode";
const MODES: readonly MatchMode[] = ["ranked", "normal", "custom"];

/** The stored play mode, or `fallback` when none is stored or the stored one is unknown. */
export function readPlayMode(fallback: MatchMode): MatchMode {
  try {
    const stored = localStorage.getItem(PLAY_MODE_KEY);
    return MODES.find((mode) => mode === stored) ?? fallback;
  } catch {
    return fallback;
  }
}

export function storePlayMode(mode: MatchMode): void {
  try {
    localStorage.setItem(PLAY_MODE_KEY, mode);
  } catch {
    // A mode that cannot be remembered still applies to this visit.
  }
}
