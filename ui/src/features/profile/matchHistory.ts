function isSameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Today · 14:05" for matches of the current day, else "14 Mar · 14:05"; an unreadable date reads nothing. */
export function formatMatchDate(iso: string, language: string, todayText: string, now: Date = new Date()): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  const time = date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
  if (isSameDay(date, now)) return `${todayText} · ${time}`;
  const month = date.toLocaleString(language, { month: "short" });
  return `${date.getDate()} ${month} · ${time}`;
}
