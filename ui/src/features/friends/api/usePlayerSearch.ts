import { useEffect, useState } from "react";
import { backend } from "@/lib/backend";
import type { PlayerSummary } from "@/lib/backend/types";

export const SEARCH_DELAY_MS = 180;
const SEARCH_MIN_LENGTH = 2;
const NOBODY: PlayerSummary[] = [];

/**
 * Players whose names match `text`, asked once typing has paused for SEARCH_DELAY_MS; nobody for fewer than two
 * characters. The last results stay until the next search answers, and only the newest search's answer shows.
 */
export function usePlayerSearch(text: string): PlayerSummary[] {
  const [results, setResults] = useState<PlayerSummary[]>(NOBODY);
  const searchable = text.length >= SEARCH_MIN_LENGTH;

  useEffect(() => {
    if (!searchable) {
      setResults(NOBODY);
      return;
    }
    let newest = true;
    const timer = setTimeout(() => {
      backend
        .searchPlayers(text)
        .then((found) => {
          if (newest) setResults(found);
        })
        .catch(() => {});
    }, SEARCH_DELAY_MS);
    return () => {
      newest = false;
      clearTimeout(timer);
    };
  }, [text, searchable]);

  return searchable ? results : NOBODY;
}
