import { useTranslation } from "react-i18next";
import { FullscreenPlaceholder } from "./FullscreenPlaceholder";

export function MatchLoadingScreen() {
  const { t } = useTranslation();
  return <FullscreenPlaceholder title={t("matchLoading.title")} route="/match-loading" />;
}
