import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { changeLanguage, LANGUAGES, useCurrentLanguage } from "@/i18n";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { ChoiceChips } from "@/components/ChoiceChips";
import { formatSpeed } from "@/lib/formatTransfer";
import { GameFilesSection } from "./GameFilesSection";
import {
  AUDIO_CHANNELS,
  DEFAULT_SETTINGS,
  DOWNLOAD_LIMITS,
  KEYBIND_ACTIONS,
  PRESETS,
  REGIONS,
  keyNameFromPress,
  readSettings,
  sendDownloadLimit,
  writeSettings,
  type AudioChannel,
  type KeybindAction,
  type Settings,
} from "./settings";

const AUDIO_LABELS = {
  master: "settings.audioMaster",
  music: "settings.audioMusic",
  sfx: "settings.audioSfx",
  voice: "settings.audioVoice",
} as const satisfies Record<AudioChannel, string>;

function Toggle({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="settings-row">
      <span className="settings-label">{label}</span>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={label}
        className={`settings-toggle${on ? " on" : ""}`}
        onClick={() => onChange(!on)}
      />
    </div>
  );
}

/** Listens for the next key press while an action waits for its new key. */
function useKeyCapture(capturing: KeybindAction | null, onKey: (action: KeybindAction, key: string | null) => void) {
  useEffect(() => {
    if (capturing === null) return;
    const onKeyDown = (event: KeyboardEvent) => {
      // The press belongs to the binding alone: no focus move on Tab, no button click on Enter or Space.
      event.preventDefault();
      event.stopPropagation();
      onKey(capturing, keyNameFromPress(event.key));
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [capturing, onKey]);
}

export function SettingsScreen() {
  const { t } = useTranslation();
  const [settings, setSettings] = useState<Settings>(readSettings);
  const [capturing, setCapturing] = useState<KeybindAction | null>(null);
  const language = useCurrentLanguage();

  const update = (next: Settings) => {
    setSettings(next);
    writeSettings(next);
    if (next.download_limit !== settings.download_limit) sendDownloadLimit(next.download_limit);
  };
  const updateGroup = <G extends "graphics" | "audio" | "keybinds">(group: G, changes: Partial<Settings[G]>) =>
    update({ ...settings, [group]: { ...settings[group], ...changes } });

  useKeyCapture(capturing, (action, key) => {
    setCapturing(null);
    if (key !== null) updateGroup("keybinds", { [action]: key });
  });

  const reset = () => {
    setCapturing(null);
    update(structuredClone(DEFAULT_SETTINGS));
  };

  return (
    <section className="settings-root">
      <header className="settings-head">
        <h1 className="settings-title">{t("settings.title")}</h1>
        <button type="button" className="btn btn-secondary" onClick={reset}>
          {t("settings.reset")}
        </button>
      </header>

      <section className="settings-section">
        <h2 className="settings-section-title">{t("settings.language")}</h2>
        <p className="settings-hint">{t("settings.languageHint")}</p>
        <div className="settings-chips">
          {LANGUAGES.map(({ code, label }) => (
            <button
              key={code}
              type="button"
              lang={code}
              className={`settings-chip${code === language ? " active" : ""}`}
              aria-pressed={code === language}
              onClick={() => void changeLanguage(code)}
            >
              {label}
            </button>
          ))}
        </div>
      </section>

      <section className="settings-section">
        <h2 className="settings-section-title">{t("settings.graphics")}</h2>
        <p className="settings-hint">{t("settings.graphicsHint")}</p>
        <div className="settings-row">
          <span className="settings-label">{t("settings.preset")}</span>
          <ChoiceChips
            label={t("settings.preset")}
            choices={PRESETS}
            chosen={settings.graphics.preset}
            nameOf={(preset) => t(`settings.presetOptions.${preset}`)}
            onChoose={(preset) => updateGroup("graphics", { preset })}
          />
        </div>
        <Toggle
          label={t("settings.fullscreen")}
          on={settings.graphics.fullscreen}
          onChange={(fullscreen) => updateGroup("graphics", { fullscreen })}
        />
        <Toggle
          label={t("settings.vsync")}
          on={settings.graphics.vsync}
          onChange={(vsync) => updateGroup("graphics", { vsync })}
        />
      </section>

      <section className="settings-section">
        <h2 className="settings-section-title">{t("settings.audio")}</h2>
        {AUDIO_CHANNELS.map((channel) => (
          <label key={channel} className="settings-slider-row">
            <span className="settings-label">{t(AUDIO_LABELS[channel])}</span>
            <input
              type="range"
              className="settings-slider"
              min={0}
              max={100}
              step={1}
              value={settings.audio[channel]}
              onChange={(event) => updateGroup("audio", { [channel]: Number(event.target.value) })}
            />
            <span className="settings-value">{settings.audio[channel]}</span>
          </label>
        ))}
      </section>

      <section className="settings-section">
        <h2 className="settings-section-title">{t("settings.keybinds")}</h2>
        <p className="settings-hint">{t("settings.keybindsHint")}</p>
        <div className="settings-row">
          <span className="settings-label">{t("settings.keybind.move")}</span>
          <span className="settings-key-fixed">{FIXED_TEXTS.movementKeys}</span>
        </div>
        {KEYBIND_ACTIONS.map((action) => {
          const isCapturing = capturing === action;
          return (
            <div key={action} className="settings-row">
              <span className="settings-label">{t(`settings.keybind.${action}`)}</span>
              <button
                type="button"
                className={`settings-key${isCapturing ? " capturing" : ""}`}
                aria-label={`${t(`settings.keybind.${action}`)}: ${isCapturing ? t("settings.pressKey") : settings.keybinds[action]}`}
                onClick={() => setCapturing(isCapturing ? null : action)}
              >
                {isCapturing ? t("settings.pressKey") : settings.keybinds[action]}
              </button>
            </div>
          );
        })}
      </section>

      <section className="settings-section">
        <h2 className="settings-section-title">{t("settings.region")}</h2>
        <p className="settings-hint">{t("settings.regionHint")}</p>
        <ChoiceChips
          label={t("settings.region")}
          choices={REGIONS}
          chosen={settings.region}
          nameOf={(region) => t(`settings.regionOptions.${region}`)}
          onChoose={(region) => update({ ...settings, region })}
        />
      </section>

      <section className="settings-section">
        <h2 className="settings-section-title">{t("settings.downloads")}</h2>
        <p className="settings-hint">{t("settings.downloadsHint")}</p>
        <div className="settings-row">
          <span className="settings-label">{t("settings.downloadLimit")}</span>
          <ChoiceChips
            label={t("settings.downloadLimit")}
            choices={DOWNLOAD_LIMITS}
            chosen={settings.download_limit}
            nameOf={(limit) => (limit === null ? t("settings.downloadLimitOff") : formatSpeed(limit, language))}
            onChoose={(download_limit) => update({ ...settings, download_limit })}
          />
        </div>
      </section>

      <GameFilesSection />
    </section>
  );
}
