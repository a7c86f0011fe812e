import { i18n } from "@/i18n";

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/** A number in the language's own digits and separators, with at most `fractionDigits` decimals. */
function formatAmount(amount: number, language: string, fractionDigits: number): string {
  return new Intl.NumberFormat(language, { maximumFractionDigits: fractionDigits }).format(amount);
}

/**
 * A byte count in binary multiples, with the language's numbers and unit names: "512 B", "1.5 KB", "48 MB",
 * "1.25 GB" ("4,8 Mo" in French). Sizes, free space and speeds all go through here, so that the panel and the
 * settings write their units one way.
 */
export function formatBytes(bytes: number, language: string): string {
  const t = i18n.getFixedT(language);
  const count = Math.max(0, bytes);
  if (count < KIB) return t("units.bytes", { amount: formatAmount(Math.round(count), language, 0) });
  if (count < MIB) return t("units.kilobytes", { amount: formatAmount(count / KIB, language, 1) });
  if (count < GIB) return t("units.megabytes", { amount: formatAmount(count / MIB, language, 1) });
  return t("units.gigabytes", { amount: formatAmount(count / GIB, language, 2) });
}

/** A download speed in the same units as the sizes beside it: "12.3 MB/s", "12,3 Mo/s", "12.3 MB/秒". */
export function formatSpeed(bytesPerSecond: number, language: string): string {
  return i18n.getFixedT(language)("units.perSecond", { size: formatBytes(bytesPerSecond, language) });
}

function unitFormat(language: string, unit: string): Intl.NumberFormat {
  return new Intl.NumberFormat(language, { style: "unit", unit, unitDisplay: "short", maximumFractionDigits: 0 });
}

/**
 * A remaining time as the language writes it, coarse on purpose since an estimate is no more exact than that:
 * seconds under a minute, whole minutes under an hour, else hours and minutes ("45 sec", "2 min", "1 hr 5 min").
 */
export function formatTimeLeft(seconds: number, language: string): string {
  const total = Math.max(0, Math.round(seconds));
  if (total < 60) return unitFormat(language, "second").format(total);
  const minutes = Math.round(total / 60);
  if (minutes < 60) return unitFormat(language, "minute").format(minutes);
  const hours = unitFormat(language, "hour").format(Math.floor(minutes / 60));
  const rest = minutes % 60;
  return rest === 0 ? hours : `${hours} ${unitFormat(language, "minute").format(rest)}`;
}
