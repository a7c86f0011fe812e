import { useTranslation } from "react-i18next";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

export function ChampionsScreen() {
  const { t } = useTranslation();
  return <PlaceholderScreen title={t("nav.champions")} route="/champions" />;
}
