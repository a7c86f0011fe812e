import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

/** Names what a query asks; another key is another question, and nothing known about the last one answers it. */
export type QueryKey = readonly (string | number | boolean | null | undefined)[];

export interface QueryOptions {
  /** Asks again at this interval while enabled. */
  refreshMs?: number;
  /** While false nothing is asked on its own and the last answer stays; becoming true asks at once. */
  enabled?: boolean;
  /** Called once for each failure that still counts: not for a request overtaken by a newer one or by a new key. */
  onError?(error: unknown): void;
}

export interface Query<T> {
  /** The last answer for the current key; undefined until the first one. */
  data: T | undefined;
  /** Why the last request for the current key failed; cleared by the next answer. */
  error: unknown;
  /** True until the first answer or failure for the current key. */
  loading: boolean;
  /** Asks again now, enabled or not; what is shown stays until the answer replaces it. */
  reload(): void;
  /** Changes the data of the key it was read with, as when a change is shown before the server confirms it. */
  setData(change: (current: T | undefined) => T | undefined): void;
}

interface QueryState<T> {
  id: string;
  data: T | undefined;
  error: unknown;
  loading: boolean;
}

function unanswered<T>(id: string): QueryState<T> {
  return { id, data: undefined, error: undefined, loading: true };
}

/**
 * Loads data for a screen: once per key, and again on `reload` or every `refreshMs`. Only the newest request
 * settles: an answer that arrives after a newer request, after the key changed or after the component went is
 * dropped, so an answer that comes late never replaces one that came in time.
 */
export function useQuery<T>(key: QueryKey, load: () => Promise<T>, options: QueryOptions = {}): Query<T> {
  const { refreshMs, enabled = true, onError } = options;
  const id = JSON.stringify(key);
  const [stored, setStored] = useState(() => unanswered<T>(id));
  const state = stored.id === id ? stored : unanswered<T>(id);
  if (state !== stored) setStored(state);

  // Timers and reloads ask with the loader of the latest render, whose inputs may have changed since.
  const latest = useRef({ id, load, onError });
  useLayoutEffect(() => {
    latest.current = { id, load, onError };
  });

  const newest = useRef(0);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const ask = useCallback(() => {
    if (!mounted.current) return;
    const { id: askedFor, load: loadNow } = latest.current;
    const request = ++newest.current;
    const counts = () => mounted.current && newest.current === request && latest.current.id === askedFor;
    // The executor turns a loader that throws into a failed answer like any other.
    new Promise<T>((resolve) => resolve(loadNow())).then(
      (data) => {
        if (counts()) setStored({ id: askedFor, data, error: undefined, loading: false });
      },
      (error: unknown) => {
        if (!counts()) return;
        setStored((previous) => ({ ...previous, error, loading: false }));
        latest.current.onError?.(error);
      },
    );
  }, []);

  useEffect(() => {
    if (!enabled) return;
    ask();
    const timer = refreshMs === undefined ? undefined : setInterval(ask, refreshMs);
    return () => clearInterval(timer);
  }, [id, enabled, refreshMs, ask]);

  const setData = useCallback(
    (change: (current: T | undefined) => T | undefined) =>
      setStored((previous) => (previous.id === id ? { ...previous, data: change(previous.data) } : previous)),
    [id],
  );

  return { data: state.data, error: state.error, loading: state.loading, reload: ask, setData };
}
