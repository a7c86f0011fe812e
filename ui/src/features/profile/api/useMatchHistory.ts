import { useCallback, useRef, useState } from "react";
import { backend } from "@/lib/backend";
import type { Match, MatchHistoryPage, MatchOutcome } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";

export const HISTORY_PAGE_SIZE = 10;
export const HISTORY_MAX_SHOWN = 20;

export type HistoryFilter = "all" | MatchOutcome;

export interface MatchHistoryState {
  matches: Match[];
  /** True while the first page is on its way. */
  loading: boolean;
  loadingMore: boolean;
  canLoadMore: boolean;
  loadMore(): void;
}

interface ShownHistory {
  matches: Match[];
  /** Where the next older page starts; none once the list holds its maximum. */
  cursor: string | undefined;
}

const NOTHING_SHOWN: ShownHistory = { matches: [], cursor: undefined };

function shownHistory(matches: Match[], nextBefore: string | undefined): ShownHistory {
  const kept = matches.slice(0, HISTORY_MAX_SHOWN);
  return { matches: kept, cursor: kept.length >= HISTORY_MAX_SHOWN ? undefined : nextBefore };
}

function fetchPage(filter: HistoryFilter, limit: number, before?: string): Promise<MatchHistoryPage> {
  return backend.getMatchHistory({
    limit,
    ...(before === undefined ? {} : { before }),
    ...(filter === "all" ? {} : { outcome: filter }),
  });
}

/**
 * One filter's match list: its first page, then older pages until the list holds its maximum. A list that cannot
 * be loaded is empty. Mount it anew (with a key) for another filter, so that it starts with nothing in flight.
 */
export function useMatchHistory(filter: HistoryFilter): MatchHistoryState {
  const firstPage = useQuery(["matchHistory", filter], async () => {
    const page = await fetchPage(filter, HISTORY_PAGE_SIZE);
    return shownHistory(page.items, page.nextBefore);
  });
  const { matches, cursor } = firstPage.data ?? NOTHING_SHOWN;
  const { setData } = firstPage;
  const [loadingMore, setLoadingMore] = useState(false);
  // Set at once, so that a second click before the next render asks for no second page.
  const fetchingMore = useRef(false);

  const loadMore = useCallback(() => {
    if (cursor === undefined || fetchingMore.current) return;
    fetchingMore.current = true;
    setLoadingMore(true);
    fetchPage(filter, Math.min(HISTORY_PAGE_SIZE, HISTORY_MAX_SHOWN - matches.length), cursor)
      .then((page) => setData((shown) => shownHistory([...(shown?.matches ?? []), ...page.items], page.nextBefore)))
      // A failed page keeps the list and its cursor, so "Load more" can be tried again.
      .catch(() => {})
      .finally(() => {
        fetchingMore.current = false;
        setLoadingMore(false);
      });
  }, [cursor, filter, matches.length, setData]);

  return { matches, loading: firstPage.loading, loadingMore, canLoadMore: cursor !== undefined, loadMore };
}
