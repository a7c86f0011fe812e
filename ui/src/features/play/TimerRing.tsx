import { useTranslation } from "react-i18next";
import { formatDuration } from "@/lib/formatDuration";

const RADIUS = 86;
const ARC_RADIUS = 92;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RADIUS;
const ARC_CIRCUMFERENCE = 2 * Math.PI * ARC_RADIUS;

/** How much of the ring is still empty, as the progress circle's dash offset. */
export function ringDashOffset(elapsedSec: number, estimateSec: number): number {
  const progress = Math.min(1, Math.max(0, elapsedSec / Math.max(1, estimateSec)));
  return RING_CIRCUMFERENCE * (1 - progress);
}

export function TimerRing({ elapsedSec, estimateSec }: { elapsedSec: number; estimateSec: number }) {
  const { t } = useTranslation();
  return (
    <div className="play-ring">
      <svg viewBox="0 0 200 200" aria-hidden="true">
        <defs>
          <linearGradient id="play-ring-gradient" x1="0" y1="0" x2="1" y2="1">
            <stop offset="0%" stopColor="#6fd7b4" />
            <stop offset="100%" stopColor="#9ff0d0" />
          </linearGradient>
        </defs>
        <circle className="play-ring-track" cx="100" cy="100" r={RADIUS} />
        <circle
          className="play-ring-progress"
          cx="100"
          cy="100"
          r={RADIUS}
          stroke="url(#play-ring-gradient)"
          strokeDasharray={RING_CIRCUMFERENCE}
          strokeDashoffset={ringDashOffset(elapsedSec, estimateSec)}
        />
        <circle
          className="play-ring-arc"
          cx="100"
          cy="100"
          r={ARC_RADIUS}
          strokeDasharray={`${ARC_CIRCUMFERENCE / 8} ${ARC_CIRCUMFERENCE}`}
        />
      </svg>
      <div className="play-ring-center">
        <span className="play-ring-time">{formatDuration(elapsedSec)}</span>
        <span className="play-ring-eta">{t("play.etaShort", { seconds: estimateSec })}</span>
      </div>
    </div>
  );
}
