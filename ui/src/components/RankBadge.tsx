import type { ReactNode } from "react";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { rankColors } from "./rankColors";

const SHIELD = "M 40 6 L 70 18 L 70 42 C 70 58 56 70 40 74 C 24 70 10 58 10 42 L 10 18 Z";
const INNER_SHIELD = "M 40 11 L 65 21 L 65 41 C 65 55 53 65 40 69 C 27 65 15 55 15 41 L 15 21 Z";
const GEM = "M 40 28 L 48 40 L 40 52 L 32 40 Z";
const GEM_HIGHLIGHT = "M 40 28 L 44 40 L 40 52 L 36 40 Z";
const LAURELS_OUTER = ["M 18 40 C 20 50 28 62 36 68", "M 62 40 C 60 50 52 62 44 68"];
const LAURELS_INNER = ["M 22 38 C 24 44 28 48 30 50", "M 58 38 C 56 44 52 48 50 50"];
const LAURELED_TIERS = new Set(["gold", "platinum", "diamond", "master"]);
const INNER_OUTLINED_TIERS = new Set(["diamond", "master"]);

function dots(xs: number[], fill: string) {
  return xs.map((x) => <circle key={x} cx={x} cy={60} r={1.6} fill={fill} />);
}

function starPath(cx: number, cy: number, outer: number, inner: number): string {
  const points = Array.from({ length: 10 }, (_, i) => {
    const radius = i % 2 === 0 ? outer : inner;
    const angle = -Math.PI / 2 + (i * Math.PI) / 5;
    return `${(cx + radius * Math.cos(angle)).toFixed(2)} ${(cy + radius * Math.sin(angle)).toFixed(2)}`;
  });
  return `M ${points.join(" L ")} Z`;
}

function tierMarks(tier: string, rim: string): ReactNode {
  switch (tier) {
    case "bronze":
      return dots([40], rim);
    case "silver":
      return dots([37, 43], rim);
    case "gold":
      return dots([34, 40, 46], rim);
    case "platinum":
      return [31, 38.5, 46].map((x) => <rect key={x} x={x} y={58.5} width={3} height={3} fill={rim} />);
    case "diamond":
      return (
        <>
          <path d="M 40 57 L 42.5 60 L 40 63 L 37.5 60 Z" fill={rim} />
          <path d="M 31 60 L 35 57.5 L 35 62.5 Z" fill={rim} />
          <path d="M 49 60 L 45 57.5 L 45 62.5 Z" fill={rim} />
        </>
      );
    case "master":
      return <path d={starPath(40, 60, 3.6, 1.5)} fill={rim} />;
    default:
      return null;
  }
}

export function RankBadge({ tier, size }: { tier: string; size: number }) {
  const { base, rim, gem, glow } = rankColors(tier);
  const shieldGradient = `rb-${tier}-shield`;
  const gemGradient = `rb-${tier}-gem`;
  const gemGlow = `rb-${tier}-glow`;
  return (
    <svg
      className={`rank-badge rank-${tier}`}
      width={size}
      height={size}
      viewBox="0 0 80 80"
      role="img"
      aria-label={FIXED_TEXTS.rankPrefix + tier}
    >
      <defs>
        <radialGradient id={shieldGradient} cx="50%" cy="45%" r="55%">
          <stop offset="0%" stopColor={gem} stopOpacity={0.9} />
          <stop offset="55%" stopColor={base} />
          <stop offset="100%" stopColor="#0b0d12" />
        </radialGradient>
        <radialGradient id={gemGradient} cx="45%" cy="35%" r="60%">
          <stop offset="0%" stopColor="#ffffff" stopOpacity={0.9} />
          <stop offset="40%" stopColor={gem} />
          <stop offset="100%" stopColor={rim} />
        </radialGradient>
        <filter id={gemGlow} x="-50%" y="-50%" width="200%" height="200%">
          <feGaussianBlur stdDeviation={1.6} result="blur" />
          <feMerge>
            <feMergeNode in="blur" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      </defs>
      <circle className="rank-badge-halo" cx={40} cy={40} r={34} fill={glow} opacity={0} />
      <path d={SHIELD} fill={`url(#${shieldGradient})`} stroke={rim} strokeWidth={2} />
      {INNER_OUTLINED_TIERS.has(tier) && (
        <path d={INNER_SHIELD} fill="none" stroke={gem} strokeOpacity={0.45} strokeWidth={0.8} />
      )}
      {LAURELED_TIERS.has(tier) && (
        <g fill="none" stroke={rim} strokeWidth={1.4} strokeLinecap="round">
          {LAURELS_OUTER.map((d) => (
            <path key={d} d={d} />
          ))}
          {LAURELS_INNER.map((d) => (
            <path key={d} d={d} strokeOpacity={0.6} />
          ))}
        </g>
      )}
      <path d={GEM} fill={`url(#${gemGradient})`} stroke={rim} strokeWidth={0.8} filter={`url(#${gemGlow})`} />
      <path d={GEM_HIGHLIGHT} fill="#ffffff" fillOpacity={0.22} />
      {tierMarks(tier, rim)}
    </svg>
  );
}
