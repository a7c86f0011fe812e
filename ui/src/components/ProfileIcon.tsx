import type { CSSProperties } from "react";
import { useProfileIcon } from "./profileIconCache";

export type ProfileIconSize = "sm" | "md" | "lg" | "xl";

export const PROFILE_ICON_PX: Record<ProfileIconSize, number> = { sm: 28, md: 40, lg: 56, xl: 88 };

interface ProfileIconProps {
  iconId: string | undefined;
  size: ProfileIconSize;
  level?: number;
  glow?: boolean;
}

export function ProfileIcon({ iconId, size, level, glow = false }: ProfileIconProps) {
  const icon = useProfileIcon(iconId);
  const px = PROFILE_ICON_PX[size];
  const style: CSSProperties = { width: px, height: px };
  if (icon) {
    style.background = `linear-gradient(135deg, ${icon.gradient[0]} 0%, ${icon.gradient[1]} 100%)`;
    style.color = icon.glow;
    if (glow) style.boxShadow = `0 0 ${px * 0.25}px ${icon.glow}33`;
  }
  return (
    <span className={`profile-icon profile-icon-${size}`} style={style}>
      {icon && (
        <span
          className="profile-icon-glyph"
          aria-hidden="true"
          style={{ fontSize: Math.round((icon.fontSize * px) / 40) }}
        >
          {icon.glyph}
        </span>
      )}
      {level !== undefined && (
        <span
          className="profile-icon-level"
          style={{
            fontSize: Math.max(9, Math.round(px * 0.22)),
            padding: `${Math.max(1, Math.round(px * 0.03))}px ${Math.max(3, Math.round(px * 0.09))}px`,
            bottom: -Math.round(px * 0.08),
            right: -Math.round(px * 0.08),
          }}
        >
          {level}
        </span>
      )}
    </span>
  );
}
