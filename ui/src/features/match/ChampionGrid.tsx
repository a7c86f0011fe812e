import { useTranslation } from "react-i18next";
import type { Champion } from "@/lib/backend/types";

interface ChampionGridProps {
  champions: Champion[];
  chosenId: string | undefined;
  /** Once locked in, the pick is final. */
  locked: boolean;
  onChoose(championId: string): void;
}

/** Every champion, with those the player does not own shown but not pickable. */
export function ChampionGrid({ champions, chosenId, locked, onChoose }: ChampionGridProps) {
  const { t } = useTranslation();
  return (
    <section className="cs-column">
      <h2 className="cs-column-title">{t("championSelect.champions")}</h2>
      <div className="cs-champions">
        {champions.map((candidate) => (
          <button
            key={candidate.id}
            type="button"
            className={`cs-champ${candidate.id === chosenId ? " selected" : ""}${candidate.owned ? "" : " locked"}`}
            disabled={!candidate.owned || locked}
            aria-pressed={candidate.id === chosenId}
            onClick={() => onChoose(candidate.id)}
          >
            <span className="cs-champ-role">{candidate.role}</span>
            <span className="cs-champ-name">{candidate.name}</span>
            {!candidate.owned && <span className="cs-champ-state">{t("common.locked")}</span>}
          </button>
        ))}
      </div>
    </section>
  );
}
