import { useTranslation } from "react-i18next";
import { NavLink } from "react-router";
import { BrandLogo } from "@/components/BrandLogo";
import { PartyPanel } from "@/features/party";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { useAuth } from "@/lib/providers/AuthProvider";

const NAV_ITEMS = [
  { path: "/home", key: "home", glyph: "⌂" },
  { path: "/play", key: "play", glyph: "▶" },
  { path: "/champions", key: "champions", glyph: "⚔" },
  { path: "/shop", key: "shop", glyph: FIXED_TEXTS.premium },
  { path: "/friends", key: "friends", glyph: "◈" },
  { path: "/profile", key: "profile", glyph: "◉" },
  { path: "/settings", key: "settings", glyph: "⚙" },
] as const;

/** `friendsBadge`: incoming friend requests plus unread chat messages. */
export function Sidebar({ friendsBadge }: { friendsBadge: number }) {
  const { t } = useTranslation();
  const { signOut } = useAuth();
  return (
    <aside className="shell-sidebar">
      <div className="shell-brand">
        <BrandLogo variant="compact" />
      </div>
      <nav className="shell-nav">
        {NAV_ITEMS.map(({ path, key, glyph }) => (
          <NavLink key={path} to={path} className={({ isActive }) => `shell-nav-link${isActive ? " active" : ""}`}>
            <span className="shell-nav-icon" aria-hidden="true">
              {glyph}
            </span>
            <span className="shell-nav-label">{t(`nav.${key}`)}</span>
            {key === "friends" && friendsBadge > 0 && <span className="shell-nav-badge">{friendsBadge}</span>}
          </NavLink>
        ))}
      </nav>
      <PartyPanel />
      <button type="button" className="shell-logout" onClick={() => void signOut()}>
        {t("common.signOut")}
      </button>
    </aside>
  );
}
