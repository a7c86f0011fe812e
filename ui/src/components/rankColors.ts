import type { RankTier } from "@/lib/backend/types";

export interface RankColors {
  base: string;
  rim: string;
  gem: string;
  glow: string;
}

export const RANK_COLORS: Record<RankTier, RankColors> = {
  unranked: { base: "#2a303d", rim: "#4a5162", gem: "#8b91a0", glow: "rgba(139,145,160,0.3)" },
  bronze: { base: "#5a3a22", rim: "#c77b3e", gem: "#eab07a", glow: "rgba(234,176,122,0.4)" },
  silver: { base: "#474c5a", rim: "#a5aab5", gem: "#e7ecf2", glow: "rgba(231,236,242,0.35)" },
  gold: { base: "#5f4612", rim: "#d4af37", gem: "#f7d97c", glow: "rgba(247,217,124,0.45)" },
  platinum: { base: "#1f4338", rim: "#6fd7b4", gem: "#9ff0d0", glow: "rgba(159,240,208,0.5)" },
  diamond: { base: "#24365a", rim: "#5c9bff", gem: "#a6c8ff", glow: "rgba(166,200,255,0.5)" },
  master: { base: "#3a1a3e", rim: "#9b5cff", gem: "#d4a2ea", glow: "rgba(212,162,234,0.55)" },
};

/** Tiers the backend may add later are drawn as unranked rather than breaking the badge. */
export function rankColors(tier: string): RankColors {
  return RANK_COLORS[tier as RankTier] ?? RANK_COLORS.unranked;
}
