import { useTranslation } from "react-i18next";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

export function SettingsScreen() {
  const { t } = useTranslation();
  return <PlaceholderScreen title={t("nav.settings")} route="/settings" />;
}
