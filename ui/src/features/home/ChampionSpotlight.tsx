import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import type { Champion } from "@/lib/backend/types";
import { usePageVisible } from "@/lib/usePageVisible";

export const SPOTLIGHT_INTERVAL_MS = 6500;

/** One champion at a time, moving on to the next every few seconds and wrapping round. */
export function ChampionSpotlight({ champions }: { champions: Champion[] }) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const count = champions.length;
  const current = index < count ? index : 0;
  const visible = usePageVisible();

  // A fresh timer per champion, so that picking one by its dot gives it a full turn. A hidden page moves
  // nothing on; shown again, the champion it stopped at gets a full turn.
  useEffect(() => {
    if (count === 0 || !visible) return;
    const timer = setTimeout(() => setIndex((current + 1) % count), SPOTLIGHT_INTERVAL_MS);
    return () => clearTimeout(timer);
  }, [current, count, visible]);

  const champion = champions[current];
  if (!champion) return null;
  return (
    <section className="home-section" aria-labelledby="home-spotlight-label">
      <h2 id="home-spotlight-label" className="section-label">
        {t("home.spotlight")}
      </h2>
      <div className="spotlight">
        {/* Keyed by champion so that every change plays the cross-fade again. */}
        <Link key={champion.id} to="/champions" className="spotlight-card">
          <span className="spotlight-role">{champion.role}</span>
          <span className="spotlight-name">{champion.name}</span>
          <span className="spotlight-abilities">
            {champion.abilities.slice(0, 3).map((ability) => (
              <span key={ability.key}>
                <span className="ability-key">{ability.key}</span>
                {ability.name}
              </span>
            ))}
          </span>
          <span className="spotlight-link">{t("home.seeChampions")}</span>
        </Link>
        <div className="spotlight-dots">
          {champions.map((each, i) => (
            <button
              key={each.id}
              type="button"
              className={`spotlight-dot${i === current ? " active" : ""}`}
              aria-label={each.name}
              aria-current={i === current}
              onClick={() => setIndex(i)}
            />
          ))}
        </div>
      </div>
    </section>
  );
}
