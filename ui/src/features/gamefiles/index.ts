export { GameFilesButton } from "./GameFilesButton";
export { useGameFiles, type GameFiles } from "./useGameFiles";
export { percentOf, type GameFilesState, type InstallOutcome } from "./gameFilesState";
export { failureText } from "./failureText";
export { installSizeText } from "./installSizeText";
export { onInstallEnded } from "./pageInstall";
export { useGameFolder, type GameFolder, type GameFolderLocation } from "./useGameFolder";
export type { FolderActivity, FolderOutcome, FolderRefusal } from "./gameFolder";
