import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

/** The match screens have no frame, so each offers its own way back to the lobby. */
export function FullscreenPlaceholder({ title, route }: { title: string; route: string }) {
  const { t } = useTranslation();
  return (
    <div style={{ padding: "24px 32px" }}>
      <PlaceholderScreen title={title} route={route} />
      <Link to="/play" className="shell-nav-link" style={{ display: "inline-block", marginTop: 24 }}>
        {t("matchRecap.backToLobby")}
      </Link>
    </div>
  );
}
