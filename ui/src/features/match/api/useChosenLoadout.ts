import { backend } from "@/lib/backend";
import type { Champion, SummonerSpell } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";
import { useChampions } from "@/features/champions";
import type { ChampionSelectResult } from "../useChampionSelect";

export interface ChosenLoadout {
  champion: Champion | null;
  spells: SummonerSpell[];
}

/** The champion and spells picked in champion select, as records to show; what cannot be loaded is left out. */
export function useChosenLoadout(selection: ChampionSelectResult | null): ChosenLoadout {
  const enabled = selection !== null;
  const champions = useChampions({ enabled });
  const spells = useQuery(["summonerSpells"], () => backend.getSummonerSpells(), { enabled });
  if (!selection) return { champion: null, spells: [] };
  const all = spells.data ?? [];
  return {
    champion: champions.data?.find((candidate) => candidate.id === selection.championId) ?? null,
    spells: selection.spellIds.flatMap((id) => all.filter((spell) => spell.id === id)),
  };
}
