import { useTranslation } from "react-i18next";
import { FullscreenPlaceholder } from "./FullscreenPlaceholder";

export function ChampionSelectScreen() {
  const { t } = useTranslation();
  return <FullscreenPlaceholder title={t("championSelect.title")} route="/champion-select" />;
}
