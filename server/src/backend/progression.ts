import type { Rank, RankTier } from "@quillmere/common/records";
import { MASTERY_THRESHOLDS } from "./catalogue.ts";

const TIERS: RankTier[] = ["bronze", "silver", "gold", "platinum", "diamond", "master"];

/** XP needed to go from `level` to the next one. */
export function xpToNext(level: number): number {
  return 1000 + 250 * (level - 1);
}

/** Adds XP, levelling up as often as it suffices. */
export function applyXp(level: number, xp: number, earned: number): { level: number; xp: number } {
  let total = xp + earned;
  let current = level;
  while (total >= xpToNext(current)) {
    total -= xpToNext(current);
    current += 1;
  }
  return { level: current, xp: total };
}

/** Applies an LP change: 100 LP climbs a division, falling below 0 drops one; bronze IV is the floor. */
export function applyLp(rank: Rank, change: number): Rank {
  if (rank.tier === "unranked") return { tier: "bronze", division: 4, lp: Math.max(0, change) };
  let tierIndex = TIERS.indexOf(rank.tier);
  let division = rank.division;
  let lp = rank.lp + change;
  while (lp >= 100 && TIERS[tierIndex] !== "master") {
    lp -= 100;
    if (division > 1) division -= 1;
    else {
      tierIndex += 1;
      division = TIERS[tierIndex] === "master" ? 1 : 4;
    }
  }
  if (lp < 0) {
    const atFloor = tierIndex === 0 && division === 4;
    if (atFloor) lp = 0;
    else if (TIERS[tierIndex] === "master" || division === 4) {
      tierIndex -= 1;
      division = 1;
      lp = 75;
    } else {
      division += 1;
      lp = 75;
    }
  }
  return { tier: TIERS[tierIndex]!, division, lp };
}

export function masteryLevel(masteryXp: number): number {
  return MASTERY_THRESHOLDS.filter((threshold) => masteryXp >= threshold).length - 1;
}
