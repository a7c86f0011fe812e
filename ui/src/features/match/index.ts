export { ChampionSelectScreen } from "./ChampionSelectScreen";
export { MatchLoadingScreen } from "./MatchLoadingScreen";
export { MatchRecapScreen } from "./MatchRecapScreen";
