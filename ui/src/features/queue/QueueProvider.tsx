import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend } from "@/lib/backend";
import { MATCH_MODES } from "@quillmere/common/records";
import * as v from "valibot";
import type { MatchMode } from "@/lib/backend/types";
import { countJoinedOnline, useLobbyMembers } from "./partyMembers";

/** Every phase after the start carries the mode it was started in, which the match's outcome is booked under. */
export type QueuePhase =
  | { phase: "idle" }
  | { phase: "queued"; mode: MatchMode; handle: string; startedAt: number; joinedAtStart: number }
  | { phase: "match_found"; mode: MatchMode; foundAt: number }
  | { phase: "in_match"; mode: MatchMode; startedAt: number };

export interface QueueApi {
  state: QueuePhase;
  estimateSec: number;
  queueElapsedSec: number;
  matchElapsedSec: number;
  start(mode?: MatchMode): Promise<void>;
  cancel(): Promise<void>;
  enterMatch(): void;
  leaveMatch(): void;
}

export const IN_MATCH_KEY = "quillmere.queue.inMatch";
export const MATCH_FOUND_AFTER_MS = 5000;
const CLOCK_TICK_MS = 500;
const INITIAL_ESTIMATE_SEC = 60;
const MIN_ESTIMATE_SEC = 10;
const IDLE: QueuePhase = { phase: "idle" };

/** A match stored by an earlier page without its mode was a normal one. */
const StoredMatchSchema = v.object({
  phase: v.literal("in_match"),
  startedAt: v.pipe(v.number(), v.finite()),
  mode: v.optional(v.picklist(MATCH_MODES), "normal"),
});

/** The mode the current queue or match was started in; normal when there is none. */
export function queuedMode(state: QueuePhase): MatchMode {
  return state.phase === "idle" ? "normal" : state.mode;
}

/** A match interrupted by a reload resumes; anything else stored under the key is stale and goes. */
function restoreStoredMatch(): QueuePhase {
  try {
    const raw = localStorage.getItem(IN_MATCH_KEY);
    if (raw === null) return IDLE;
    const stored = v.safeParse(StoredMatchSchema, JSON.parse(raw));
    if (stored.success) return stored.output;
  } catch {
    // Damaged JSON is removed below like any other invalid value.
  }
  try {
    localStorage.removeItem(IN_MATCH_KEY);
  } catch {
    // Storage that cannot be written cannot hold a stale match either.
  }
  return IDLE;
}

function storeMatchPhase(state: QueuePhase): void {
  try {
    if (state.phase === "in_match") {
      localStorage.setItem(
        IN_MATCH_KEY,
        JSON.stringify({ phase: "in_match", startedAt: state.startedAt, mode: state.mode }),
      );
    } else {
      localStorage.removeItem(IN_MATCH_KEY);
    }
  } catch {
    // Without storage a reload simply forgets the match.
  }
}

function elapsedSeconds(now: number, since: number): number {
  return Math.max(0, Math.floor((now - since) / 1000));
}

const QueueContext = createContext<QueueApi | null>(null);

export function QueueProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const { user, loading } = useAuth();
  const toast = useToast();
  const members = useLobbyMembers();
  const [state, setState] = useState<QueuePhase>(restoreStoredMatch);
  const [now, setNow] = useState(() => Date.now());
  const [estimateSec, setEstimateSec] = useState(INITIAL_ESTIMATE_SEC);
  const stateRef = useRef(state);
  const startingRef = useRef(false);
  // A start answered after the player signed out, or in as someone else, belongs to nobody.
  const userIdRef = useRef(user?.id);
  userIdRef.current = user?.id;
  const joinedOnline = countJoinedOnline(members);
  const joinedOnlineRef = useRef(joinedOnline);
  useEffect(() => {
    joinedOnlineRef.current = joinedOnline;
  }, [joinedOnline]);

  const enter = useCallback((next: QueuePhase) => {
    stateRef.current = next;
    setState(next);
    setNow(Date.now());
    storeMatchPhase(next);
  }, []);

  const start = useCallback(
    async (mode: MatchMode = "normal") => {
      if (stateRef.current.phase !== "idle" || startingRef.current) return;
      startingRef.current = true;
      const startedFor = userIdRef.current;
      backend.getMatchmakingEstimate(mode).then(
        (seconds) => {
          if (Number.isFinite(seconds)) setEstimateSec(Math.max(MIN_ESTIMATE_SEC, seconds));
        },
        // The previous estimate stays; it is only a hint.
        () => {},
      );
      try {
        const handle = await backend.startMatchmaking(mode);
        if (stateRef.current.phase === "idle" && startedFor !== undefined && userIdRef.current === startedFor) {
          enter({ phase: "queued", mode, handle, startedAt: Date.now(), joinedAtStart: joinedOnlineRef.current });
        }
      } catch {
        toast.push({ kind: "error", title: t("play.title"), message: t("friends.errorGeneric") });
      } finally {
        startingRef.current = false;
      }
    },
    [enter, toast, t],
  );

  const cancel = useCallback(async () => {
    const current = stateRef.current;
    if (current.phase !== "queued") return;
    enter(IDLE);
    // Matchmaking is local, so the lobby is free again whatever the cancellation answers.
    await backend.cancelMatchmaking(current.handle).catch(() => {});
  }, [enter]);

  const enterMatch = useCallback(
    () => enter({ phase: "in_match", mode: queuedMode(stateRef.current), startedAt: Date.now() }),
    [enter],
  );
  const leaveMatch = useCallback(() => enter(IDLE), [enter]);

  const ticking = state.phase === "queued" || state.phase === "in_match";
  useEffect(() => {
    if (!ticking) return;
    const timer = setInterval(() => {
      const tick = Date.now();
      setNow(tick);
      const current = stateRef.current;
      if (current.phase === "queued" && tick - current.startedAt >= MATCH_FOUND_AFTER_MS) {
        enter({ phase: "match_found", mode: current.mode, foundAt: tick });
      }
    }, CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, [ticking, enter]);

  useEffect(() => {
    const current = stateRef.current;
    if (current.phase !== "queued" || joinedOnline >= current.joinedAtStart) return;
    enter(IDLE);
    backend.cancelMatchmaking(current.handle).catch(() => {});
    toast.push({ kind: "warning", title: t("play.title"), message: t("play.cancelledPartyBroken") });
  }, [joinedOnline, state, enter, toast, t]);

  const signedOut = !loading && !user;
  useEffect(() => {
    if (!signedOut) return;
    const current = stateRef.current;
    if (current.phase === "idle") return;
    if (current.phase === "queued") backend.cancelMatchmaking(current.handle).catch(() => {});
    enter(IDLE);
  }, [signedOut, enter]);

  const value = useMemo<QueueApi>(
    () => ({
      state,
      estimateSec,
      queueElapsedSec: state.phase === "queued" ? elapsedSeconds(now, state.startedAt) : 0,
      matchElapsedSec: state.phase === "in_match" ? elapsedSeconds(now, state.startedAt) : 0,
      start,
      cancel,
      enterMatch,
      leaveMatch,
    }),
    [state, estimateSec, now, start, cancel, enterMatch, leaveMatch],
  );

  return <QueueContext.Provider value={value}>{children}</QueueContext.Provider>;
}

export function useQueue(): QueueApi {
  const queue = useContext(QueueContext);
  if (!queue) throw new Error("useQueue must be used within QueueProvider");
  return queue;
}
