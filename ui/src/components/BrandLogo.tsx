// Relative paths, not "@/": the build renders the start screen from this file while loading its own config,
// before any alias applies.
import { FIXED_TEXTS } from "../i18n/fixed";

const ACCENT = "#6fd7b4";
const PRODUCT_NAME = FIXED_TEXTS.product;
const WORDMARK_PREFIX = "Quill";
const WORDMARK_SUFFIX = "mere";

/** The hexagonal mark alone; without a size it takes the one its class gives it. */
export function BrandMark({ size, className = "brand-mark" }: { size?: number; className?: string }) {
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 120 120" role="img" aria-label={PRODUCT_NAME}>
      <polygon points="60,6 108,32 108,88 60,114 12,88 12,32" fill="#0b0d12" stroke={ACCENT} strokeWidth={3} />
      <polygon
        points="60,16 100,38 100,82 60,104 20,82 20,38"
        fill="none"
        stroke={ACCENT}
        strokeOpacity={0.25}
        strokeWidth={1}
      />
      <g fill="none" stroke={ACCENT} strokeWidth={6} strokeLinecap="square" strokeLinejoin="miter">
        <path d="M 33 92 L 33 38 L 48 38 L 48 54 L 57 54 L 57 66" />
        <path d="M 87 92 L 87 38 L 72 38 L 72 54 L 63 54 L 63 66" />
        <path d="M 57 66 L 63 66" />
      </g>
      <rect x={56} y={76} width={8} height={8} fill={ACCENT} />
    </svg>
  );
}

/** The mark with the wordmark beside it: compact in the sidebar, hero on the sign-in card. */
export function BrandLogo({ variant }: { variant: "compact" | "hero" }) {
  return (
    <div className={`brand-logo brand-logo--${variant}`}>
      <BrandMark />
      <span className="brand-wordmark" aria-hidden="true">
        <span className="brand-wordmark-prefix">{WORDMARK_PREFIX}</span>
        <span className="brand-wordmark-suffix">{WORDMARK_SUFFIX}</span>
      </span>
    </div>
  );
}
