import { FIXED_TEXTS } from "@/i18n/fixed";

/** A signed LP change as the player reads it: "+18 LP", "-14 LP", "0 LP". */
function formatLpChange(change: number): string {
  return `${change > 0 ? "+" : ""}${change} ${FIXED_TEXTS.lp}`;
}

/** The colour class of an LP change: the accent for a gain, red for a loss, none when nothing moved. */
function lpChangeTone(change: number): string {
  if (change > 0) return "text-accent";
  if (change < 0) return "text-danger";
  return "";
}

export function LpChange({ change, className }: { change: number; className?: string }) {
  const classes = [className, lpChangeTone(change)].filter(Boolean).join(" ");
  return <span className={classes || undefined}>{formatLpChange(change)}</span>;
}
