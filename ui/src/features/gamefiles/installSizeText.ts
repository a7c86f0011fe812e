import type { TFunction } from "i18next";
import { formatBytes } from "@/lib/formatTransfer";
import type { GameFilesState } from "./gameFilesState";

/** The size an installation offers: the release's, or what is left of one that an earlier run began and resumes. */
export function installSizeText(
  state: Extract<GameFilesState, { kind: "notInstalled" }>,
  t: TFunction,
  language: string,
): string {
  const size = formatBytes(state.remainingBytes, language);
  return state.remainingBytes < state.totalBytes ? t("patcher.resumeLeft", { size }) : size;
}
