import { useTranslation } from "react-i18next";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

export function ShopScreen() {
  const { t } = useTranslation();
  return <PlaceholderScreen title={t("nav.shop")} route="/shop" />;
}
