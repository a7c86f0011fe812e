import { useEffect } from "react";
import { useNavigate } from "react-router";
import { useQueue } from "./QueueProvider";

export const CHAMPION_SELECT_DELAY_MS = 2800;

/**
 * Opens champion select shortly after a match is found. Lives with the top bar rather than the Play screen so
 * that a player who queued and then browsed elsewhere is still taken to the match.
 */
export function useMatchFoundNavigation(): void {
  const { state } = useQueue();
  const navigate = useNavigate();
  const found = state.phase === "match_found";
  useEffect(() => {
    if (!found) return;
    const timer = setTimeout(() => navigate("/champion-select"), CHAMPION_SELECT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [found, navigate]);
}
