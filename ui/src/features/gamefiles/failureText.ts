import type { TFunction } from "i18next";
import { formatBytes } from "@/lib/formatTransfer";
import type { GameFilesState } from "./gameFilesState";

/** What a failure face says to the player; any other state says nothing. */
export function failureText(state: GameFilesState, t: TFunction, language: string): string {
  switch (state.kind) {
    case "error":
      return state.message;
    case "offline":
      return t("patcher.offline");
    case "unreachable":
      return t("patcher.unreachable");
    case "noSpace":
      return t("patcher.noSpace", {
        needed: formatBytes(state.neededBytes, language),
        free: formatBytes(state.freeBytes, language),
      });
    default:
      return "";
  }
}
