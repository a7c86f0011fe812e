export { SettingsScreen } from "./SettingsScreen";
export { sendStoredDownloadLimit } from "./settings";
