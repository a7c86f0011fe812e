import { RealtimeEventSchemas } from "@quillmere/common/records";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import * as v from "valibot";
import { backendBaseUrl } from "../backend";
import { realtimeUrl, reconnectDelay } from "../backend/realtime";
import type { RealtimeEvents, RealtimeEventType } from "../backend/types";
import { useAuth } from "./AuthProvider";

type AnyEvent = RealtimeEvents[RealtimeEventType];
type Handler = (event: AnyEvent) => void;

export interface RealtimeContextValue {
  connected: boolean;
  /** Calls the handler for every pushed event of that type until the returned function is called. */
  subscribe<T extends RealtimeEventType>(type: T, handler: (event: RealtimeEvents[T]) => void): () => void;
}

function isEventType(type: string): type is RealtimeEventType {
  return Object.hasOwn(RealtimeEventSchemas, type);
}

const RealtimeContext = createContext<RealtimeContextValue | null>(null);

export function RealtimeProvider({ children, baseUrl = backendBaseUrl }: { children: ReactNode; baseUrl?: string }) {
  const { token } = useAuth();
  const [connected, setConnected] = useState(false);
  const handlers = useRef(new Map<string, Set<Handler>>());

  const subscribe = useCallback<RealtimeContextValue["subscribe"]>((type, handler) => {
    let forType = handlers.current.get(type);
    if (!forType) {
      forType = new Set();
      handlers.current.set(type, forType);
    }
    // A wrapper per subscription, so that subscribing the same function twice needs two unsubscribes.
    const entry: Handler = (event) => handler(event as RealtimeEvents[typeof type]);
    forType.add(entry);
    return () => {
      forType.delete(entry);
    };
  }, []);

  const dispatch = useCallback((data: unknown) => {
    let event: unknown;
    try {
      event = JSON.parse(String(data));
    } catch {
      return;
    }
    if (typeof event !== "object" || event === null || !("type" in event) || typeof event.type !== "string") return;
    const forType = handlers.current.get(event.type);
    if (!forType || !isEventType(event.type)) return;
    // An event without the fields its handlers read is dropped, like any other message the page cannot use.
    const parsed = v.safeParse(RealtimeEventSchemas[event.type], event);
    if (!parsed.success) return;
    for (const handler of [...forType]) {
      try {
        handler(parsed.output);
      } catch (error) {
        console.error("[realtime] listener threw", error);
      }
    }
  }, []);

  useEffect(() => {
    if (!baseUrl || !token) return;
    const url = realtimeUrl(baseUrl, token);
    if (url === null) return;

    let socket: WebSocket | null = null;
    let retryTimer: ReturnType<typeof setTimeout> | undefined;
    let retries = 0;
    let stopped = false;

    const connect = () => {
      const current = new WebSocket(url);
      socket = current;
      current.onopen = () => {
        retries = 0;
        setConnected(true);
      };
      current.onmessage = (message) => dispatch(message.data);
      current.onerror = () => current.close();
      current.onclose = () => {
        if (stopped || socket !== current) return;
        socket = null;
        setConnected(false);
        retryTimer = setTimeout(connect, reconnectDelay(retries));
        retries += 1;
      };
    };

    connect();
    return () => {
      stopped = true;
      clearTimeout(retryTimer);
      socket?.close();
      setConnected(false);
    };
  }, [baseUrl, token, dispatch]);

  const value = useMemo(() => ({ connected, subscribe }), [connected, subscribe]);
  return <RealtimeContext.Provider value={value}>{children}</RealtimeContext.Provider>;
}

export function useRealtime(): RealtimeContextValue {
  const context = useContext(RealtimeContext);
  if (context === null) throw new Error("useRealtime must be used inside RealtimeProvider");
  return context;
}
