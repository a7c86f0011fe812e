import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { BrandLogo } from "../../components/BrandLogo";

export function ResetScreen() {
  const { t } = useTranslation();
  return (
    <div className="login-root">
      <div className="login-card">
        <BrandLogo variant="hero" />
        <h2>{t("reset.title")}</h2>
        <p className="login-hint">{t("reset.hint")}</p>
        <Link to="/login" className="login-submit">
          {t("login.signIn")}
        </Link>
      </div>
    </div>
  );
}
