export { GameFilesButton } from "./GameFilesButton";
export { useGameFiles, type GameFiles } from "./useGameFiles";
export { formatBytes, percentOf, type GameFilesState } from "./gameFilesState";
