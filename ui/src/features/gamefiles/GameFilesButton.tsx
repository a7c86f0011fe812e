import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link, useNavigate } from "react-router";
import { useCurrentLanguage } from "@/i18n";
import { ProgressBar } from "@/components/ProgressBar";
import { formatBytes, formatSpeed, formatTimeLeft } from "@/lib/formatTransfer";
import { useToast } from "@/lib/providers/ToastProvider";
import { failureText } from "./failureText";
import { percentOf } from "./gameFilesState";
import { installSizeText } from "./installSizeText";
import { useGameFiles } from "./useGameFiles";

/** Speed and time left once the patcher can estimate them; nothing until then. */
function SpeedLine({ bytesPerSecond, secondsLeft }: { bytesPerSecond: number; secondsLeft: number | null }) {
  const { t } = useTranslation();
  const language = useCurrentLanguage();
  if (secondsLeft === null) return null;
  return (
    <span className="pb-speed">
      {t("patcher.speedLine", {
        speed: formatSpeed(bytesPerSecond, language),
        time: formatTimeLeft(secondsLeft, language),
      })}
    </span>
  );
}

/** The Home hero's one button for the game files: install, update, progress, play or retry. */
export function GameFilesButton() {
  const { t } = useTranslation();
  const language = useCurrentLanguage();
  const navigate = useNavigate();
  const { push } = useToast();
  const { state, install, cancel, launch, refresh } = useGameFiles();
  const [launching, setLaunching] = useState(false);

  const play = async () => {
    setLaunching(true);
    const failed = await launch();
    // The play screen opens whether or not the game could be started, and replaces this button: the failure
    // goes with the player as a toast.
    if (failed) push({ kind: "error", title: t("patcher.launchFailed"), message: failureText(failed, t, language) });
    navigate("/play");
  };

  switch (state.kind) {
    case "loading":
      return (
        <button type="button" className="pb pb-idle" disabled>
          {t("common.loading")}…
        </button>
      );
    case "web":
    case "notReady":
      return (
        <Link to="/play" className="pb pb-play">
          {t("home.play")}
        </Link>
      );
    case "notInstalled":
      return (
        <button type="button" className="pb pb-install" onClick={install}>
          {t("patcher.install")} <span className="pb-sub">{installSizeText(state, t, language)}</span>
        </button>
      );
    case "outdated":
      return (
        <button type="button" className="pb pb-update" onClick={install}>
          {t("patcher.update")}{" "}
          <span className="pb-sub">
            {state.local} → {state.remote} · {formatBytes(state.deltaBytes, language)}
          </span>
        </button>
      );
    case "installing": {
      const percent = percentOf(state.downloadedBytes, state.totalBytes);
      return (
        <div className="pb pb-installing" aria-busy="true">
          <span className="pb-label">
            {t("patcher.installing")} — {percent}%
          </span>
          <span className="pb-file" title={state.currentFile}>
            {state.currentFile}
          </span>
          <ProgressBar
            className="pb-bar"
            fillClassName="pb-bar-fill"
            label={t("patcher.installing")}
            percent={percent}
          />
          <span className="pb-bytes">
            {formatBytes(state.downloadedBytes, language)} / {formatBytes(state.totalBytes, language)}
          </span>
          <SpeedLine bytesPerSecond={state.bytesPerSecond} secondsLeft={state.secondsLeft} />
          <button type="button" className="pb-cancel" disabled={state.cancelling} onClick={cancel}>
            {t("patcher.cancel")}
          </button>
        </div>
      );
    }
    case "installed":
      return (
        <button type="button" className="pb pb-play" disabled={launching} onClick={() => void play()}>
          {t("home.play")}
        </button>
      );
    case "offline":
    case "unreachable":
    case "error":
    case "noSpace":
      return (
        <button type="button" className="pb pb-error" onClick={refresh}>
          {t("patcher.retry")} <span className="pb-sub">{failureText(state, t, language)}</span>
        </button>
      );
  }
}
