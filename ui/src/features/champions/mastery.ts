import { MASTERY_THRESHOLDS } from "@quillmere/common/content";

const MAX_LEVEL = MASTERY_THRESHOLDS.length - 1;

export interface MasteryProgress {
  /** XP at which the current level began. */
  current: number;
  /** XP at which the next level begins; at the top level it stays the top threshold. */
  next: number;
  /** How far the XP is from `current` towards `next`, 0–100. */
  percent: number;
}

function thresholdAt(level: number): number {
  const index = Math.min(MAX_LEVEL, Math.max(0, Math.floor(Number.isFinite(level) ? level : 0)));
  return MASTERY_THRESHOLDS[index];
}

export function masteryProgress(level: number, xp: number): MasteryProgress {
  const current = thresholdAt(level);
  const next = thresholdAt(level + 1);
  // At the top level both thresholds are the same; a span of 1 keeps the bar empty at the threshold and full past it.
  const span = Math.max(1, next - current);
  const percent = Math.min(100, Math.max(0, ((xp - current) / span) * 100));
  return { current, next, percent };
}
