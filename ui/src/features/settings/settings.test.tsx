import { configure, fireEvent, screen } from "@testing-library/react";
import i18n from "@/i18n";
import { installFakeShell } from "@/test/fakeShell";
import { renderApp, testUser } from "@/test/renderApp";
import { DEFAULT_SETTINGS, keyNameFromPress, parseSettings, SETTINGS_KEY, type Settings } from "./settings";

const MIB = 1024 * 1024;

// The screens load through the mock's delays; a busy machine needs more than the default second.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

afterEach(async () => {
  delete window.__QUILLMERE__;
  await i18n.changeLanguage("en");
});

function stored(): Settings {
  return JSON.parse(localStorage.getItem(SETTINGS_KEY)!) as Settings;
}

describe("reading settings", () => {
  it("gives a group missing from the store its defaults and keeps the rest", () => {
    const text = JSON.stringify({ graphics: { preset: "low" }, keybinds: { ping: "G" }, region: "na" });
    expect(parseSettings(text)).toEqual({
      graphics: { preset: "low", fullscreen: false, vsync: true },
      audio: DEFAULT_SETTINGS.audio,
      keybinds: { ...DEFAULT_SETTINGS.keybinds, ping: "G" },
      region: "na",
      download_limit: null,
    });
  });

  it("keeps stored fields that have no default", () => {
    const parsed = parseSettings(
      JSON.stringify({ graphics: { resolution: "1920x1080" }, theme: "dark" }),
    ) as unknown as Record<string, unknown>;
    expect(parsed.graphics).toEqual({ ...DEFAULT_SETTINGS.graphics, resolution: "1920x1080" });
    expect(parsed.theme).toBe("dark");
    expect(parsed.region).toBe("eu");
  });

  it.each([
    ["nothing stored", null],
    ["text that is not JSON", "{graphics:"],
    ["JSON that is not an object", "[1,2]"],
    ["JSON null", "null"],
  ])("gives the defaults for %s", (_case, text) => {
    expect(parseSettings(text)).toEqual(DEFAULT_SETTINGS);
  });

  it("replaces a group that is not an object by its defaults", () => {
    expect(parseSettings(JSON.stringify({ audio: 5 })).audio).toEqual(DEFAULT_SETTINGS.audio);
  });

  it("replaces each unusable field by its default and keeps the rest of its group", () => {
    const text = JSON.stringify({
      graphics: { preset: "cinematic", fullscreen: "yes", vsync: false },
      audio: { master: "loud", music: 140, sfx: 20, voice: null },
      keybinds: { ping: { key: "G" }, scoreboard: "Y" },
      region: "mars",
    });
    expect(parseSettings(text)).toEqual({
      graphics: { preset: "high", fullscreen: false, vsync: false },
      audio: { master: 80, music: 60, sfx: 20, voice: 85 },
      keybinds: { ...DEFAULT_SETTINGS.keybinds, scoreboard: "Y" },
      region: "eu",
      download_limit: null,
    });
  });

  it.each([
    [5 * MIB, 5 * MIB],
    [65_536, 65_536],
    [2 ** 40, 2 ** 40],
    [null, null],
    [65_535, null],
    [2 ** 40 + 1, null],
    [1.5 * MIB + 0.5, null],
    [-MIB, null],
    ["5M", null],
    [{ bytes_per_second: MIB }, null],
  ])("reads a stored download limit of %j as %j", (limit, read) => {
    expect(parseSettings(JSON.stringify({ download_limit: limit })).download_limit).toBe(read);
  });
});

describe("captured key names", () => {
  it.each([
    [" ", "Space"],
    ["Tab", "Tab"],
    ["a", "A"],
    ["é", "É"],
    ["1", "1"],
    ["ArrowUp", "ArrowUp"],
    ["F5", "F5"],
  ])("binds %j as %s", (key, name) => {
    expect(keyNameFromPress(key)).toBe(name);
  });

  it.each(["Escape", "Shift", "Control", "Alt", "Meta"])("cancels on %s", (key) => {
    expect(keyNameFromPress(key)).toBeNull();
  });
});

describe("settings screen", () => {
  async function openSettings() {
    const app = renderApp({ path: "/settings", user: testUser() });
    await screen.findByRole("heading", { name: "Settings" });
    return app;
  }

  it("captures one key at a time: Shift cancels and keeps the old key, a letter is stored in capitals", async () => {
    const app = await openSettings();
    await app.userEvent.click(screen.getByRole("button", { name: "Ability Q: Q" }));
    expect(screen.getByRole("button", { name: "Ability Q: Press a key…" })).toHaveClass("capturing");

    fireEvent.keyDown(window, { key: "Shift" });
    expect(screen.getByRole("button", { name: "Ability Q: Q" })).not.toHaveClass("capturing");
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();

    await app.userEvent.click(screen.getByRole("button", { name: "Ability Q: Q" }));
    // Starting another capture ends the first one.
    await app.userEvent.click(screen.getByRole("button", { name: "Ping wheel: V" }));
    expect(screen.getByRole("button", { name: "Ability Q: Q" })).toBeInTheDocument();
    const press = new KeyboardEvent("keydown", { key: "a", bubbles: true, cancelable: true });
    fireEvent(window, press);
    expect(press.defaultPrevented).toBe(true);
    expect(screen.getByRole("button", { name: "Ping wheel: A" })).toBeInTheDocument();
    expect(stored().keybinds).toEqual({ ...DEFAULT_SETTINGS.keybinds, ping: "A" });

    // Clicking the capturing button again stops listening.
    await app.userEvent.click(screen.getByRole("button", { name: "Scoreboard: Tab" }));
    await app.userEvent.click(screen.getByRole("button", { name: "Scoreboard: Press a key…" }));
    fireEvent.keyDown(window, { key: "x" });
    expect(screen.getByRole("button", { name: "Scoreboard: Tab" })).toBeInTheDocument();
  });

  it("writes every change at once and restores all defaults on reset", async () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ audio: { master: 20 }, region: "ap" }));
    const app = await openSettings();
    expect(screen.getByRole("radio", { name: "Asia-Pacific" })).toHaveClass("active");

    await app.userEvent.click(screen.getByRole("switch", { name: "Fullscreen" }));
    expect(stored().graphics.fullscreen).toBe(true);
    fireEvent.change(screen.getByRole("slider", { name: /Music/ }), { target: { value: "35" } });
    expect(stored().audio).toEqual({ ...DEFAULT_SETTINGS.audio, master: 20, music: 35 });
    await app.userEvent.click(screen.getByRole("radio", { name: "Ultra" }));
    expect(stored().graphics.preset).toBe("ultra");

    await app.userEvent.click(screen.getByRole("button", { name: "Reset defaults" }));
    expect(stored()).toEqual(DEFAULT_SETTINGS);
    expect(screen.getByRole("switch", { name: "Fullscreen" })).toHaveAttribute("aria-checked", "false");
    expect(screen.getByRole("radio", { name: "Europe" })).toHaveClass("active");
  });

  it("switches the interface language from its chips", async () => {
    const app = await openSettings();
    await app.userEvent.click(screen.getByRole("button", { name: "Deutsch" }));
    expect(await screen.findByRole("heading", { name: "Einstellungen" })).toBeInTheDocument();
    expect(localStorage.getItem("quillmere.lang")).toBe("de");
  });

  it("offers the download limits, off at first, and tells the patcher of every change", async () => {
    const shell = installFakeShell();
    shell.answer("patcher_set_download_limit", ...Array(3).fill(() => Promise.resolve(null)));
    const app = await openSettings();
    expect(screen.getByRole("radio", { name: "Off" })).toHaveAttribute("aria-checked", "true");
    expect(screen.getAllByRole("radio", { name: /MB\/s$/ }).map((chip) => chip.textContent)).toEqual([
      "1 MB/s",
      "2 MB/s",
      "5 MB/s",
      "10 MB/s",
      "25 MB/s",
    ]);

    await app.userEvent.click(screen.getByRole("radio", { name: "5 MB/s" }));
    expect(stored().download_limit).toBe(5 * MIB);
    expect(screen.getByRole("radio", { name: "5 MB/s" })).toHaveAttribute("aria-checked", "true");
    // The same choice again changes nothing, so nothing is sent.
    await app.userEvent.click(screen.getByRole("radio", { name: "5 MB/s" }));
    await app.userEvent.click(screen.getByRole("switch", { name: "Fullscreen" }));
    await app.userEvent.click(screen.getByRole("button", { name: "Reset defaults" }));
    expect(stored().download_limit).toBeNull();
    expect(shell.argsOf("patcher_set_download_limit")).toEqual([
      { bytes_per_second: 5 * MIB },
      { bytes_per_second: null },
    ]);
  });

  it("writes the limits in the interface language", async () => {
    await i18n.changeLanguage("fr");
    renderApp({ path: "/settings", user: testUser() });
    await screen.findByRole("heading", { name: "Paramètres" });
    expect(screen.getByRole("radio", { name: "Désactivée" })).toHaveClass("active");
    expect(screen.getByRole("radio", { name: /^2\sMo\/s$/ })).toBeInTheDocument();
  });
});
