import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";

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

interface QueryState {
  data: unknown;
  error: unknown;
  loading: boolean;
}

/** A component that reads a key: asks with its latest loader and is told of every failure of the newest request. */
interface Reader {
  load(): unknown;
  failed(error: unknown): void;
}

/** What the page knows about one key, for as long as some component reads it. */
interface Entry {
  state: QueryState;
  readers: Set<Reader>;
  listeners: Set<() => void>;
  /** Numbers the requests for this key; only the newest one may settle. */
  newest: number;
  inFlight: boolean;
  /** The interval each polling reader wants; one timer serves them all at the shortest. */
  polls: Map<Reader, number>;
  timer?: { ms: number; id: ReturnType<typeof setInterval> };
}

const UNANSWERED: QueryState = { data: undefined, error: undefined, loading: true };

/**
 * The page's answers by key, shared by every component that reads the same key: one request serves them all, and a
 * reload or a change made by one shows in all. A key's entry lives while some component reads it, so a screen
 * opened later asks afresh, as it would on its own.
 */
class QueryCache {
  private readonly entries = new Map<string, Entry>();

  read(id: string): QueryState {
    return this.entries.get(id)?.state ?? UNANSWERED;
  }

  watch(id: string, reader: Reader, listener: () => void): () => void {
    const entry = this.entryFor(id);
    entry.readers.add(reader);
    entry.listeners.add(listener);
    return () => {
      entry.readers.delete(reader);
      entry.listeners.delete(listener);
      entry.polls.delete(reader);
      this.retime(id, entry);
      // Dropped with its last reader; an answer still on its way then finds no entry and changes nothing.
      if (entry.readers.size === 0 && this.entries.get(id) === entry) this.entries.delete(id);
    };
  }

  /** Has the reader's polling (`undefined`: none) counted in the key's timer. */
  poll(id: string, reader: Reader, ms: number | undefined): void {
    const entry = this.entries.get(id);
    if (!entry) return;
    if (ms === undefined) entry.polls.delete(reader);
    else entry.polls.set(reader, ms);
    this.retime(id, entry);
  }

  /**
   * Asks for the key. `joining` asks (on mount, on a timer) share a request already on its way; a reload asks anew,
   * as the one on its way may have left before the change it wants to see.
   */
  ask(id: string, reader: Reader, joining: boolean): void {
    const entry = this.entries.get(id);
    if (!entry || (joining && entry.inFlight)) return;
    const request = ++entry.newest;
    entry.inFlight = true;
    const counts = () => this.entries.get(id) === entry && entry.newest === request;
    // The executor turns a loader that throws into a failed answer like any other.
    new Promise((resolve) => resolve(reader.load())).then(
      (data) => {
        if (!counts()) return;
        entry.inFlight = false;
        this.update(entry, { data, error: undefined, loading: false });
      },
      (error: unknown) => {
        if (!counts()) return;
        entry.inFlight = false;
        this.update(entry, { ...entry.state, error, loading: false });
        entry.readers.forEach((each) => each.failed(error));
      },
    );
  }

  change(id: string, change: (current: unknown) => unknown): void {
    const entry = this.entries.get(id);
    if (entry) this.update(entry, { ...entry.state, data: change(entry.state.data) });
  }

  private entryFor(id: string): Entry {
    let entry = this.entries.get(id);
    if (!entry) {
      entry = {
        state: UNANSWERED,
        readers: new Set(),
        listeners: new Set(),
        newest: 0,
        inFlight: false,
        polls: new Map(),
      };
      this.entries.set(id, entry);
    }
    return entry;
  }

  private retime(id: string, entry: Entry): void {
    const ms = entry.polls.size === 0 ? undefined : Math.min(...entry.polls.values());
    if (entry.timer?.ms === ms) return;
    clearInterval(entry.timer?.id);
    entry.timer = undefined;
    if (ms === undefined) return;
    const tick = () => {
      const [poller] = entry.polls.keys();
      if (poller) this.ask(id, poller, true);
    };
    entry.timer = { ms, id: setInterval(tick, ms) };
  }

  private update(entry: Entry, state: QueryState): void {
    entry.state = state;
    entry.listeners.forEach((listener) => listener());
  }
}

const cache = new QueryCache();

/**
 * Loads data for a screen: once per key however many components read it, and again on `reload` or every
 * `refreshMs` (the shortest any reader of the key asks for). Only the newest request for a key settles: an answer
 * that arrives after a newer request, after the key changed or after the component went is dropped, so an answer
 * that comes late never replaces one that came in time.
 */
export function useQuery<T>(key: QueryKey, load: () => Promise<T>, options: QueryOptions = {}): Query<T> {
  const { refreshMs, enabled = true, onError } = options;
  const id = JSON.stringify(key);

  // Timers and reloads ask with the loader of the latest render, whose inputs may have changed since.
  const latest = useRef({ load, onError });
  useLayoutEffect(() => {
    latest.current = { load, onError };
  });
  const [reader] = useState<Reader>(() => ({
    load: () => latest.current.load(),
    failed: (error) => latest.current.onError?.(error),
  }));

  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const subscribe = useCallback((listener: () => void) => cache.watch(id, reader, listener), [id, reader]);
  const state = useSyncExternalStore(subscribe, () => cache.read(id));

  useEffect(() => {
    if (!enabled) return;
    cache.ask(id, reader, true);
    cache.poll(id, reader, refreshMs);
    return () => cache.poll(id, reader, undefined);
  }, [id, reader, enabled, refreshMs]);

  const reload = useCallback(() => {
    if (mounted.current) cache.ask(id, reader, false);
  }, [id, reader]);
  const setData = useCallback(
    (change: (current: T | undefined) => T | undefined) =>
      cache.change(id, (current) => change(current as T | undefined)),
    [id],
  );

  return { data: state.data as T | undefined, error: state.error, loading: state.loading, reload, setData };
}
