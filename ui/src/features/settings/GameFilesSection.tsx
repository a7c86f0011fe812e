import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { FormDialog } from "@/components/FormDialog";
import { ProgressBar } from "@/components/ProgressBar";
import { percentOf, useGameFiles, useGameFolder, type FolderOutcome, type FolderRefusal } from "@/features/gamefiles";
import { useCurrentLanguage } from "@/i18n";
import { isInShell } from "@/lib/bridge";
import { formatBytes } from "@/lib/formatTransfer";

function refusalText(refusal: FolderRefusal, t: TFunction, language: string): string {
  switch (refusal.reason) {
    case "busy":
      return t("settings.gameFiles.refused.busy");
    case "same_folder":
      return t("settings.gameFiles.refused.sameFolder");
    case "not_installed":
      return t("settings.gameFiles.refused.notInstalled");
    case "invalid":
      return t("settings.gameFiles.refused.invalid");
    case "not_empty":
      return t("settings.gameFiles.refused.notEmpty", { path: refusal.path });
    case "not_writable":
      return t("settings.gameFiles.refused.notWritable", { path: refusal.path });
    case "no_space":
      return t("settings.gameFiles.refused.noSpace", {
        needed: formatBytes(refusal.neededBytes, language),
        free: formatBytes(refusal.freeBytes, language),
      });
    case "io":
      return t("settings.gameFiles.refused.io", { message: refusal.message });
  }
}

/** The last move or uninstall, in words; a refusal is an alert so that it is read out as it appears. */
function Outcome({ outcome }: { outcome: FolderOutcome }) {
  const { t } = useTranslation();
  const language = useCurrentLanguage();
  if (outcome.kind === "refused") {
    return (
      <p className="settings-folder-note settings-folder-refused" role="alert">
        {refusalText(outcome.refusal, t, language)}
      </p>
    );
  }
  const text =
    outcome.kind === "moved"
      ? t(outcome.adopted ? "settings.gameFiles.adopted" : "settings.gameFiles.moved", { path: outcome.path })
      : outcome.kind === "uninstalled"
        ? t("settings.gameFiles.uninstalled", { size: formatBytes(outcome.removedBytes, language) })
        : t("settings.gameFiles.unchanged");
  return (
    <p className="settings-folder-note" role="status">
      {text}
    </p>
  );
}

function GameFilesCard() {
  const { t } = useTranslation();
  const language = useCurrentLanguage();
  const { location, activity, outcome, move, uninstall } = useGameFolder();
  const gameFiles = useGameFiles();
  const [confirming, setConfirming] = useState(false);
  const installing = gameFiles.state.kind === "installing";
  const busy = installing || activity.kind !== "idle";
  const path = location !== null && location !== "unknown" ? location.path : "";

  const confirmUninstall = () => {
    setConfirming(false);
    uninstall();
  };

  return (
    <section className="settings-section" aria-busy={activity.kind !== "idle"}>
      <h2 className="settings-section-title">{t("settings.gameFiles.title")}</h2>
      <p className="settings-hint">{t("settings.gameFiles.hint")}</p>
      <div className="settings-row">
        <span className="settings-label">{t("settings.gameFiles.folder")}</span>
        {location === "unknown" ? (
          <span className="settings-folder-note settings-folder-refused">{t("settings.gameFiles.unknownFolder")}</span>
        ) : (
          <span className="settings-folder">
            <code className="settings-folder-path" title={path}>
              {location === null ? `${t("common.loading")}…` : path}
            </code>
            {location?.isDefault && (
              <span className="settings-folder-tag">{t("settings.gameFiles.defaultFolder")}</span>
            )}
          </span>
        )}
      </div>

      {activity.kind === "choosing" && (
        <p className="settings-folder-note" role="status">
          {t("settings.gameFiles.choosing")}
        </p>
      )}
      {activity.kind === "moving" && (
        <div className="settings-folder-progress">
          <span className="settings-folder-note" role="status">
            {t("settings.gameFiles.moving", {
              done: formatBytes(activity.bytesDone, language),
              total: formatBytes(activity.bytesTotal, language),
            })}
          </span>
          <ProgressBar
            className="pb-bar"
            fillClassName="pb-bar-fill"
            label={t("settings.gameFiles.title")}
            percent={percentOf(activity.bytesDone, activity.bytesTotal)}
          />
        </div>
      )}
      {activity.kind === "uninstalling" && (
        <p className="settings-folder-note" role="status">
          {t("settings.gameFiles.uninstalling")}
        </p>
      )}
      {activity.kind === "idle" && outcome && <Outcome outcome={outcome} />}
      {installing && <p className="settings-hint settings-folder-busy">{t("settings.gameFiles.busyInstall")}</p>}

      <div className="settings-folder-actions">
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          disabled={busy}
          onClick={() => move(t("settings.gameFiles.chooserTitle"))}
        >
          {t("settings.gameFiles.change")}
        </button>
        <button type="button" className="btn btn-danger btn-sm" disabled={busy} onClick={() => setConfirming(true)}>
          {t("settings.gameFiles.uninstall")}
        </button>
      </div>

      {confirming && (
        <FormDialog
          eyebrow={t("settings.gameFiles.title")}
          title={t("settings.gameFiles.uninstallTitle")}
          danger
          error={null}
          onClose={() => setConfirming(false)}
          onSubmit={confirmUninstall}
          submitLabel={t("settings.gameFiles.uninstall")}
          submitDisabled={busy}
        >
          <p className="mdl-warning">{t("settings.gameFiles.uninstallWarning", { path })}</p>
        </FormDialog>
      )}
    </section>
  );
}

/** Where the game lives, with Change… and Uninstall; only the desktop app has game files, so a browser shows none. */
export function GameFilesSection() {
  return isInShell() ? <GameFilesCard /> : null;
}
