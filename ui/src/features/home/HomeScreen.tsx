import { useTranslation } from "react-i18next";
import { OnboardingTour } from "../../components/OnboardingTour";
import { PlaceholderScreen } from "../../components/PlaceholderScreen";

export function HomeScreen() {
  const { t } = useTranslation();
  return (
    <>
      <PlaceholderScreen title={t("nav.home")} route="/home" />
      <OnboardingTour />
    </>
  );
}
