import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link, useNavigate } from "react-router";
import { formatBytes, percentOf } from "./gameFilesState";
import { useGameFiles } from "./useGameFiles";

/** The Home hero's one button for the game files: install, update, progress, play or retry. */
export function GameFilesButton() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { state, install, launch, refresh } = useGameFiles();
  const [launching, setLaunching] = useState(false);

  const play = async () => {
    setLaunching(true);
    await launch();
    // The play screen opens whether or not the game could be started; a failure stays on this button.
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
          {t("patcher.install")}{" "}
          <span className="pb-sub">{formatBytes(state.totalBytes)}</span>
        </button>
      );
    case "outdated":
      return (
        <button type="button" className="pb pb-update" onClick={install}>
          {t("patcher.update")}{" "}
          <span className="pb-sub">
            {state.local} → {state.remote} · {formatBytes(state.deltaBytes)}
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
          <div
            className="pb-bar"
            role="progressbar"
            aria-label={t("patcher.installing")}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
          >
            <div className="pb-bar-fill" style={{ width: `${percent}%` }} />
          </div>
          <span className="pb-bytes">
            {formatBytes(state.downloadedBytes)} / {formatBytes(state.totalBytes)}
          </span>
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
      return (
        <button type="button" className="pb pb-error" onClick={refresh}>
          {t("patcher.retry")}{" "}
          <span className="pb-sub">
            {state.kind === "error"
              ? state.message
              : t(state.kind === "offline" ? "patcher.offline" : "patcher.unreachable")}
          </span>
        </button>
      );
  }
}
