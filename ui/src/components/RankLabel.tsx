import { rankColors } from "./rankColors";

const DIVISIONS = ["I", "II", "III", "IV"];

export function RankLabel({ tier, division }: { tier: string; division?: number }) {
  const roman = division === undefined ? undefined : DIVISIONS[division - 1];
  return (
    <span className="rank-label" style={{ color: rankColors(tier).rim }}>
      {tier.toUpperCase()}
      {roman && <span className="rank-label-division"> {roman}</span>}
    </span>
  );
}
