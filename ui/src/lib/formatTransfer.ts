const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

function unitFormat(language: string, unit: string, fractionDigits: number): Intl.NumberFormat {
  return new Intl.NumberFormat(language, {
    style: "unit",
    unit,
    unitDisplay: "short",
    maximumFractionDigits: fractionDigits,
  });
}

/**
 * A download speed in the language's own numbers and unit names ("12.3 MB/s", "12,3 Mo/s", "12.3 MB/秒"). The
 * multiples are binary, as in the byte sizes the game-files panel shows beside it, so that both agree.
 */
export function formatSpeed(bytesPerSecond: number, language: string): string {
  const rate = Math.max(0, bytesPerSecond);
  if (rate < KIB) return unitFormat(language, "byte-per-second", 0).format(Math.round(rate));
  if (rate < MIB) return unitFormat(language, "kilobyte-per-second", 0).format(rate / KIB);
  if (rate < GIB) return unitFormat(language, "megabyte-per-second", 1).format(rate / MIB);
  return unitFormat(language, "gigabyte-per-second", 2).format(rate / GIB);
}

/**
 * A remaining time as the language writes it, coarse on purpose since an estimate is no more exact than that:
 * seconds under a minute, whole minutes under an hour, else hours and minutes ("45 sec", "2 min", "1 hr 5 min").
 */
export function formatTimeLeft(seconds: number, language: string): string {
  const total = Math.max(0, Math.round(seconds));
  if (total < 60) return unitFormat(language, "second", 0).format(total);
  const minutes = Math.round(total / 60);
  if (minutes < 60) return unitFormat(language, "minute", 0).format(minutes);
  const hours = unitFormat(language, "hour", 0).format(Math.floor(minutes / 60));
  const rest = minutes % 60;
  return rest === 0 ? hours : `${hours} ${unitFormat(language, "minute", 0).format(rest)}`;
}
