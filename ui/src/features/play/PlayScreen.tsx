import { useTranslation } from "react-i18next";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

export function PlayScreen() {
  const { t } = useTranslation();
  return <PlaceholderScreen title={t("nav.play")} route="/play" />;
}
