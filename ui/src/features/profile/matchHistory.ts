import { useCallback, useEffect, useRef, useState } from "react";
import { backend } from "../../lib/backend";
import type { Match, MatchOutcome } from "../../lib/backend/types";

export const HISTORY_PAGE_SIZE = 10;
export const HISTORY_MAX_SHOWN = 20;

export type HistoryFilter = "all" | MatchOutcome;

export interface MatchHistoryState {
  matches: Match[];
  /** True while the first page of the current filter is on its way. */
  loading: boolean;
  loadingMore: boolean;
  canLoadMore: boolean;
  loadMore(): void;
}

/** The profile's match list: a first page per filter, then older pages until the list holds its maximum. */
export function useMatchHistory(filter: HistoryFilter): MatchHistoryState {
  const [matches, setMatches] = useState<Match[]>([]);
  const [cursor, setCursor] = useState<string | undefined>(undefined);
  const [loading, setLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  // Every filter change starts a new generation; answers for an older one are dropped.
  const generation = useRef(0);
  const shown = useRef<Match[]>([]);
  const fetchingMore = useRef(false);

  const adopt = (list: Match[], nextBefore: string | undefined) => {
    const kept = list.slice(0, HISTORY_MAX_SHOWN);
    shown.current = kept;
    setMatches(kept);
    setCursor(kept.length >= HISTORY_MAX_SHOWN ? undefined : nextBefore);
  };

  useEffect(() => {
    const current = ++generation.current;
    setLoading(true);
    fetchingMore.current = false;
    setLoadingMore(false);
    adopt([], undefined);
    backend
      .getMatchHistory({ limit: HISTORY_PAGE_SIZE, ...(filter === "all" ? {} : { outcome: filter }) })
      .then((page) => {
        if (generation.current === current) adopt(page.items, page.nextBefore);
      })
      .catch(() => {
        if (generation.current === current) adopt([], undefined);
      })
      .finally(() => {
        if (generation.current === current) setLoading(false);
      });
    return () => {
      // Leaving the screen (or the filter) makes every answer still on its way stale.
      generation.current++;
    };
  }, [filter]);

  const loadMore = useCallback(() => {
    if (cursor === undefined || fetchingMore.current) return;
    const current = generation.current;
    const limit = Math.min(HISTORY_PAGE_SIZE, HISTORY_MAX_SHOWN - shown.current.length);
    fetchingMore.current = true;
    setLoadingMore(true);
    backend
      .getMatchHistory({ limit, before: cursor, ...(filter === "all" ? {} : { outcome: filter }) })
      .then((page) => {
        if (generation.current === current) adopt([...shown.current, ...page.items], page.nextBefore);
      })
      // A failed page keeps the list and its cursor, so "Load more" can be tried again.
      .catch(() => {})
      .finally(() => {
        if (generation.current !== current) return;
        fetchingMore.current = false;
        setLoadingMore(false);
      });
  }, [cursor, filter]);

  return { matches, loading, loadingMore, canLoadMore: cursor !== undefined, loadMore };
}

function isSameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Today · 14:05" for matches of the current day, else "14 Mar · 14:05"; an unreadable date reads nothing. */
export function formatMatchDate(iso: string, language: string, todayText: string, now: Date = new Date()): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  const time = date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
  if (isSameDay(date, now)) return `${todayText} · ${time}`;
  const month = date.toLocaleString(language, { month: "short" });
  return `${date.getDate()} ${month} · ${time}`;
}
