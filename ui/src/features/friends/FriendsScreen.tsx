import { useTranslation } from "react-i18next";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

export function FriendsScreen() {
  const { t } = useTranslation();
  return <PlaceholderScreen title={t("nav.friends")} route="/friends" />;
}
