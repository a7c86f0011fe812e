import { useTranslation } from "react-i18next";
import { useIconPicker } from "@/components/IconPicker";
import { ProfileIcon } from "@/components/ProfileIcon";
import { RankBadge } from "@/components/RankBadge";
import { RankLabel } from "@/components/RankLabel";
import { QueueIndicator } from "@/features/queue";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { useAuth } from "@/lib/providers/AuthProvider";
import { NotificationBell } from "./NotificationBell";

function xpPercent(xp: number, xpToNext: number): number {
  if (!(xpToNext > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((xp / xpToNext) * 100)));
}

export function TopBar() {
  const { i18n } = useTranslation();
  const { user } = useAuth();
  const iconPicker = useIconPicker();
  if (!user) return null;

  return (
    <div className="shell-topbar">
      <button type="button" className="shell-user" title={FIXED_TEXTS.changeProfileIcon} onClick={iconPicker.open}>
        <ProfileIcon iconId={user.iconId} size="md" level={user.level} />
        <span className="shell-user-info">
          <span className="shell-user-name">{user.username}</span>
          <span className="shell-user-rank">
            <RankBadge tier={user.rank.tier} size={18} />
            <RankLabel tier={user.rank.tier} division={user.rank.division} />
            <span className="shell-user-lp">
              {user.rank.lp} {FIXED_TEXTS.lp}
            </span>
          </span>
          <span className="shell-xp" aria-hidden="true">
            <span className="shell-xp-fill" style={{ width: `${xpPercent(user.xp, user.xpToNext)}%` }} />
          </span>
        </span>
      </button>
      <div className="shell-topbar-right">
        <QueueIndicator />
        <span className="cur-soft">
          {new Intl.NumberFormat(i18n.language).format(user.currency.soft)} {FIXED_TEXTS.soft}
        </span>
        <span className="cur-premium">
          {user.currency.premium} {FIXED_TEXTS.premium}
        </span>
        <NotificationBell />
      </div>
    </div>
  );
}
