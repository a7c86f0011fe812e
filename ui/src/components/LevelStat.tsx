import { useTranslation } from "react-i18next";
import { FIXED_TEXTS } from "@/i18n/fixed";

/** A player's level with the named bar and count of experience towards the next one (profile and player page). */
export function LevelStat({ level, xp, xpToNext }: { level: number; xp: number; xpToNext: number }) {
  const { t, i18n } = useTranslation();
  const number = new Intl.NumberFormat(i18n.language);
  const xpPercent = xpToNext > 0 ? Math.min(100, Math.max(0, Math.round((xp / xpToNext) * 100))) : 0;
  return (
    <div className="profile-stat">
      <span className="section-label profile-stat-label">{t("profile.level")}</span>
      <span className="profile-stat-value">{level}</span>
      <div
        className="profile-xp"
        role="progressbar"
        aria-label={t("a11y.xpProgress")}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={xpPercent}
      >
        <div className="profile-xp-fill" style={{ width: `${xpPercent}%` }} />
      </div>
      <span className="profile-xp-text">
        {number.format(xp)} / {number.format(xpToNext)} {FIXED_TEXTS.xp}
      </span>
    </div>
  );
}
