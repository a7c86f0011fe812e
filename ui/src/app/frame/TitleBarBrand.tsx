// Relative paths, not "@/": the build renders the start screen from this file while loading its own config,
// before any alias applies.
import { BrandMark } from "../../components/BrandLogo";
import { FIXED_TEXTS } from "../../i18n/fixed";

/** The mark and the product's name at the title bar's start. */
export function TitleBarBrand() {
  return (
    <div className="titlebar-brand">
      <BrandMark size={16} className="titlebar-logo" />
      <span className="titlebar-name">{FIXED_TEXTS.product}</span>
    </div>
  );
}
