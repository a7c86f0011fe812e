import { useTranslation } from "react-i18next";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend } from "@/lib/backend";
import type { Champion, SummonerSpell } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";

export interface ChampionSelectChoices {
  champions: Champion[];
  spells: SummonerSpell[];
}

const NO_CHOICES: ChampionSelectChoices = { champions: [], spells: [] };

/** The champions and summoner spells to pick from, loaded once per visit; both or neither, with a toast when neither. */
export function useChampionSelectChoices(): ChampionSelectChoices {
  const { t } = useTranslation();
  const toast = useToast();
  const choices = useQuery(
    ["championSelectChoices"],
    async () => {
      const [champions, spells] = await Promise.all([backend.getChampions(), backend.getSummonerSpells()]);
      return { champions, spells };
    },
    {
      onError: () =>
        toast.push({ kind: "error", title: t("championSelect.title"), message: t("championSelect.loadError") }),
    },
  );
  return choices.data ?? NO_CHOICES;
}
