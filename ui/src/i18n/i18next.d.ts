// Typed translation keys: every `t("…")` key is checked against the English catalogue.
// Plural keys are written without their suffix (`t("championSelect.awaitingTeam", { count })`).
import "i18next";
import type en from "./locales/en.json";

declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: {
      translation: typeof en;
    };
  }
}
