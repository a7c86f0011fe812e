import { useTranslation } from "react-i18next";
import { FullscreenPlaceholder } from "./FullscreenPlaceholder";

export function MatchRecapScreen() {
  const { t } = useTranslation();
  return <FullscreenPlaceholder title={t("home.lastMatch")} route="/match-recap" />;
}
