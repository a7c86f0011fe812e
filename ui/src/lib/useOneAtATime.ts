import { useCallback, useRef, useState } from "react";

export interface OneAtATime {
  /** True while an action runs, for buttons to wait. */
  running: boolean;
  /** Runs the action unless one is running; its failure is passed on, and frees the way for the next one. */
  run(action: () => Promise<void>): Promise<void>;
}

/** One action at a time, such as a send: a second press is turned away even before the next render disables it. */
export function useOneAtATime(): OneAtATime {
  const [running, setRunning] = useState(false);
  const runningNow = useRef(false);
  const run = useCallback(async (action: () => Promise<void>) => {
    if (runningNow.current) return;
    runningNow.current = true;
    setRunning(true);
    try {
      await action();
    } finally {
      runningNow.current = false;
      setRunning(false);
    }
  }, []);
  return { running, run };
}
