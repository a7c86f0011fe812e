export { ChampionsScreen } from "./ChampionsScreen";
export { useChampions } from "./api/useChampions";
