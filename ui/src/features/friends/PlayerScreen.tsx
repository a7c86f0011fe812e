import { useTranslation } from "react-i18next";
import { useParams } from "react-router";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

export function PlayerScreen() {
  const { t } = useTranslation();
  const { userId = "" } = useParams();
  return <PlaceholderScreen title={t("friends.viewProfile")} route={`/players/${userId}`} />;
}
