import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";

export function MatchFoundScene() {
  const { t } = useTranslation();
  const title = t("play.matchFound");
  return (
    <div className="play-cinematic">
      <h1 className="play-cinematic-title" aria-label={title}>
        {Array.from(title).map((letter, index) => (
          <span
            // Letters repeat, so their place is what identifies them.
            key={index}
            className="play-cinematic-letter"
            aria-hidden="true"
            style={{ "--i": index } as CSSProperties}
          >
            {letter === " " ? "\u00a0" : letter}
          </span>
        ))}
      </h1>
    </div>
  );
}
