import * as v from "valibot";
import { invoke, isInShell } from "@/lib/bridge";

export const SETTINGS_KEY = "quillmere.settings";

export const PRESETS = ["low", "medium", "high", "ultra"] as const;
export const REGIONS = ["eu", "na", "ap"] as const;
export const KEYBIND_ACTIONS = [
  "ability_q",
  "ability_e",
  "ultimate",
  "summoner_1",
  "summoner_2",
  "ping",
  "scoreboard",
] as const;
export const AUDIO_CHANNELS = ["master", "music", "sfx", "voice"] as const;
const MIB_PER_SECOND = 1024 * 1024;
/** The download limits offered, in bytes per second; null is no limit. */
export const DOWNLOAD_LIMITS: readonly (number | null)[] = [
  null,
  ...[1, 2, 5, 10, 25].map((mib) => mib * MIB_PER_SECOND),
];
// The range the patcher accepts: below 64 KiB/s an install would crawl; above 1 TiB/s a limit means nothing.
const MIN_DOWNLOAD_LIMIT = 65_536;
const MAX_DOWNLOAD_LIMIT = 2 ** 40;

export type Preset = (typeof PRESETS)[number];
export type Region = (typeof REGIONS)[number];
export type KeybindAction = (typeof KEYBIND_ACTIONS)[number];
export type AudioChannel = (typeof AUDIO_CHANNELS)[number];

export interface Settings {
  graphics: { preset: Preset; fullscreen: boolean; vsync: boolean };
  audio: Record<AudioChannel, number>;
  keybinds: Record<KeybindAction, string>;
  region: Region;
  /** Bytes per second the patcher may download at, or null for no limit. */
  download_limit: number | null;
}

export const DEFAULT_SETTINGS: Settings = {
  graphics: { preset: "high", fullscreen: false, vsync: true },
  audio: { master: 80, music: 60, sfx: 80, voice: 85 },
  keybinds: {
    ability_q: "Q",
    ability_e: "E",
    ultimate: "R",
    summoner_1: "D",
    summoner_2: "F",
    ping: "V",
    scoreboard: "Tab",
  },
  region: "eu",
  download_limit: null,
};

function defaults(): Settings {
  return structuredClone(DEFAULT_SETTINGS);
}

/** A field that takes `value` when it is missing or unusable, without costing the rest of the record. */
function orDefault<T>(schema: v.GenericSchema<unknown, T>, value: () => T) {
  return v.fallback(v.optional(schema, value), value);
}

const volume = v.pipe(v.number(), v.integer(), v.minValue(0), v.maxValue(100));

// Loose objects: fields a later page adds survive a visit from this one.
const SettingsSchema: v.GenericSchema<unknown, Settings> = v.looseObject({
  graphics: orDefault(
    v.looseObject({
      preset: orDefault(v.picklist(PRESETS), () => DEFAULT_SETTINGS.graphics.preset),
      fullscreen: orDefault(v.boolean(), () => DEFAULT_SETTINGS.graphics.fullscreen),
      vsync: orDefault(v.boolean(), () => DEFAULT_SETTINGS.graphics.vsync),
    }),
    () => defaults().graphics,
  ),
  audio: orDefault(
    v.looseObject({
      master: orDefault(volume, () => DEFAULT_SETTINGS.audio.master),
      music: orDefault(volume, () => DEFAULT_SETTINGS.audio.music),
      sfx: orDefault(volume, () => DEFAULT_SETTINGS.audio.sfx),
      voice: orDefault(volume, () => DEFAULT_SETTINGS.audio.voice),
    }),
    () => defaults().audio,
  ),
  keybinds: orDefault(
    v.looseObject({
      ability_q: orDefault(v.string(), () => DEFAULT_SETTINGS.keybinds.ability_q),
      ability_e: orDefault(v.string(), () => DEFAULT_SETTINGS.keybinds.ability_e),
      ultimate: orDefault(v.string(), () => DEFAULT_SETTINGS.keybinds.ultimate),
      summoner_1: orDefault(v.string(), () => DEFAULT_SETTINGS.keybinds.summoner_1),
      summoner_2: orDefault(v.string(), () => DEFAULT_SETTINGS.keybinds.summoner_2),
      ping: orDefault(v.string(), () => DEFAULT_SETTINGS.keybinds.ping),
      scoreboard: orDefault(v.string(), () => DEFAULT_SETTINGS.keybinds.scoreboard),
    }),
    () => defaults().keybinds,
  ),
  region: orDefault(v.picklist(REGIONS), () => DEFAULT_SETTINGS.region),
  download_limit: orDefault(
    v.nullable(v.pipe(v.number(), v.integer(), v.minValue(MIN_DOWNLOAD_LIMIT), v.maxValue(MAX_DOWNLOAD_LIMIT))),
    () => DEFAULT_SETTINGS.download_limit,
  ),
});

/**
 * The stored settings, each field that is missing or unusable replaced by its default and the rest kept. Text that
 * is not a JSON object gives the defaults.
 */
export function parseSettings(stored: string | null): Settings {
  if (stored === null) return defaults();
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return defaults();
  }
  if (Array.isArray(parsed)) return defaults();
  const settings = v.safeParse(SettingsSchema, parsed);
  return settings.success ? settings.output : defaults();
}

export function readSettings(): Settings {
  try {
    return parseSettings(localStorage.getItem(SETTINGS_KEY));
  } catch {
    return defaults();
  }
}

export function writeSettings(settings: Settings): void {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // Storage full or unavailable: the choice still holds until the page closes.
  }
}

/**
 * Tells the patcher the download limit for the installations the page starts. The native side holds it only in
 * memory, so the page sends it at every start as well as on every change. A shell that does not know the command
 * refuses it; the setting then simply has no effect there.
 */
export function sendDownloadLimit(bytesPerSecond: number | null): void {
  if (!isInShell()) return;
  invoke("patcher_set_download_limit", { bytes_per_second: bytesPerSecond }).catch(() => {});
}

/** Sends the stored download limit; called once as the page starts. */
export function sendStoredDownloadLimit(): void {
  sendDownloadLimit(readSettings().download_limit);
}

const CANCEL_KEYS = new Set(["Escape", "Shift", "Control", "Alt", "Meta"]);

/**
 * The key name a captured key press binds, or null when the press cancels the capture.
 * Single characters are stored in capitals so that "a" and "A" are the same binding.
 */
export function keyNameFromPress(key: string): string | null {
  if (CANCEL_KEYS.has(key)) return null;
  if (key === " ") return "Space";
  if (key === "Tab") return "Tab";
  if ([...key].length === 1) return key.toUpperCase();
  return key;
}
