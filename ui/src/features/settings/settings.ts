export const SETTINGS_KEY = "quillmere.settings";

export const PRESETS = ["low", "medium", "high", "ultra"] as const;
export const REGIONS = ["eu", "na", "ap"] as const;
export const KEYBIND_ACTIONS = ["ability_q", "ability_e", "ultimate", "summoner_1", "summoner_2", "ping", "scoreboard"] as const;
export const AUDIO_CHANNELS = ["master", "music", "sfx", "voice"] as const;

export type Preset = (typeof PRESETS)[number];
export type Region = (typeof REGIONS)[number];
export type KeybindAction = (typeof KEYBIND_ACTIONS)[number];
export type AudioChannel = (typeof AUDIO_CHANNELS)[number];

export interface Settings {
  graphics: { preset: Preset; fullscreen: boolean; vsync: boolean };
  audio: Record<AudioChannel, number>;
  keybinds: Record<KeybindAction, string>;
  region: Region;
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
};

const GROUPS = ["graphics", "audio", "keybinds"] as const;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function defaults(): Settings {
  return structuredClone(DEFAULT_SETTINGS);
}

/**
 * Each stored group laid over its defaults: fields the defaults lack stay, fields the store lacks take the
 * default. Text that is not a JSON object gives the defaults.
 */
export function parseSettings(stored: string | null): Settings {
  if (stored === null) return defaults();
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return defaults();
  }
  if (!isRecord(parsed)) return defaults();
  const merged: Record<string, unknown> = { ...defaults(), ...parsed };
  for (const group of GROUPS) {
    const storedGroup = parsed[group];
    merged[group] = isRecord(storedGroup) ? { ...DEFAULT_SETTINGS[group], ...storedGroup } : { ...DEFAULT_SETTINGS[group] };
  }
  if (merged.region === undefined) merged.region = DEFAULT_SETTINGS.region;
  return merged as unknown as Settings;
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
