import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useChampions } from "./api/useChampions";
import { ChampionDetailDialog } from "./ChampionDetailDialog";

const SKELETON_CARDS = 6;

export function ChampionsScreen() {
  const { t } = useTranslation();
  const query = useChampions();
  // A list that cannot be loaded shows no cards rather than a skeleton for good.
  const champions = query.loading ? null : (query.data ?? []);
  const [openId, setOpenId] = useState<string | null>(null);

  const open = champions?.find((champion) => champion.id === openId);

  return (
    <section className="champions-root">
      <h1 className="champions-title">{t("champions.title")}</h1>
      <div className="champions-grid">
        {champions === null
          ? Array.from({ length: SKELETON_CARDS }, (_, index) => <div key={index} className="skeleton skeleton-card" />)
          : champions.map((champion) => (
              <button
                key={champion.id}
                type="button"
                className={`champion-card${champion.owned ? "" : " locked"}`}
                onClick={() => setOpenId(champion.id)}
              >
                <span className="champion-role">{champion.role}</span>
                <span className="champion-name">{champion.name}</span>
                <span className="champion-abilities">
                  {champion.abilities.map((ability) => (
                    <span key={`${ability.key}-${ability.name}`}>
                      <span className="ability-key">{ability.key}</span>
                      {ability.name}
                    </span>
                  ))}
                </span>
                <span className="champion-mastery">
                  {champion.owned ? t("champions.masteryLvl", { level: champion.masteryLevel }) : t("common.locked")}
                </span>
              </button>
            ))}
      </div>
      {open && <ChampionDetailDialog champion={open} onClose={() => setOpenId(null)} />}
    </section>
  );
}
