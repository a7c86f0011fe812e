// The real launcher as players run it, driven through WebDriver: a build that accepts automation, started by
// WebKitWebDriver in a virtual display with a session bus and a data folder of its own, so that the launcher's
// single-instance claim, tray and storage meet nothing of another run's.
import { chmod, mkdir, mkdtemp, readFile, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { join } from "node:path";
import { By, Capabilities, WebDriver, until } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import { onCleanUp, startProcess } from "./cleanup.mjs";
import { repoRoot, uiRoot } from "./paths.mjs";

const BUILD_DIR = join(repoRoot, "build-webdriver");
const LAUNCHER = join(BUILD_DIR, "src", "quillmere");
const DRIVER_START_MS = 30_000;

/**
 * Builds the launcher that accepts automation into build-webdriver/, leaving build/ to the native tests: against
 * `apiBaseUrl` and its manifest key with the page in `pageDist`, or, without them, on the page's mock.
 */
export async function buildDrivenLauncher({ apiBaseUrl = "", manifestPublicKey = "", pageDist = join(uiRoot, "dist") } = {}) {
  const build = startProcess("bash", [join(repoRoot, "scripts", "build.sh"), "quillmere"], {
    env: {
      ...process.env,
      BUILD_DIR: BUILD_DIR,
      QUILLMERE_WEBDRIVER: "ON",
      API_BASE_URL: apiBaseUrl,
      MANIFEST_PUBLIC_KEY: manifestPublicKey,
      PAGE_DIST: pageDist,
    },
  });
  const code = await build.exited;
  if (code !== 0) throw new Error(`the launcher build failed (${code}):\n${build.output()}`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(url, driverProcess) {
  const deadline = Date.now() + DRIVER_START_MS;
  for (;;) {
    if (driverProcess.child.exitCode !== null) throw new Error(`WebKitWebDriver stopped:\n${driverProcess.output()}`);
    try {
      if ((await fetch(`${url}/status`)).ok) return;
    } catch {}
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not answer at ${url}:\n${driverProcess.output()}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/**
 * The system's browser as the launcher's URL opener finds it through the desktop's defaults: it only notes each
 * address it is given, so that a run can tell what left the page for the browser.
 */
async function installRecordingBrowser(dataHome, configHome) {
  const opened = join(dataHome, "opened-in-browser");
  const browser = join(dataHome, "recording-browser");
  await mkdir(join(dataHome, "applications"), { recursive: true });
  await mkdir(configHome, { recursive: true });
  await writeFile(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >>'${opened}'\n`);
  await chmod(browser, 0o755);
  const schemes = ["http", "https", "mailto", "tel", "ftp", "file"];
  await writeFile(
    join(dataHome, "applications", "recording-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${browser} %u\nMimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join("")}\n`,
  );
  await writeFile(
    join(configHome, "mimeapps.list"),
    `[Default Applications]\n${schemes.map((s) => `x-scheme-handler/${s}=recording-browser.desktop`).join("\n")}\n`,
  );
  return async () => (await readFile(opened, "utf8").catch(() => "")).split("\n").filter(Boolean);
}

/**
 * Starts the launcher under WebKitWebDriver and opens a WebDriver session on its main window. Resolves with the
 * session's `driver`, `openedInBrowser()` (the addresses the launcher handed to the system's browser), its
 * data folder `dataHome`, and what the launcher and the driver wrote so far (`output()`). Everything it starts is stopped at clean-up.
 */
export async function startDrivenLauncher(workDir, label) {
  const home = await mkdtemp(join(workDir, `launcher-${label || "player"}-`));
  const dataHome = join(home, "data");
  const configHome = join(home, "config");
  const openedInBrowser = await installRecordingBrowser(dataHome, configHome);
  const port = await freePort();
  const driverProcess = startProcess(
    "xvfb-run",
    ["-a", "-s", "-screen 0 1400x1000x24", "dbus-run-session", "--", "WebKitWebDriver", `--port=${port}`],
    {
      env: {
        ...process.env,
        XDG_DATA_HOME: dataHome,
        XDG_CONFIG_HOME: configHome,
        XDG_CACHE_HOME: join(home, "cache"),
        TMPDIR: home,
        // The page's look must not depend on the machine's language settings; the Chromium runs use en-US too.
        LANG: "en_US.UTF-8",
        LANGUAGE: "en_US",
      },
    },
  );
  const url = `http://127.0.0.1:${port}`;
  await waitForDriver(url, driverProcess);

  const capabilities = new Capabilities({ "webkitgtk:browserOptions": { binary: LAUNCHER, args: ["--automation"] } });
  const driver = WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  await driver.getSession();
  // Registered after the driver process, so it runs first: the session ends before the driver is stopped.
  onCleanUp(() => driver.quit());
  return { driver, dataHome, openedInBrowser, output: () => driverProcess.output() };
}

/** The element that `css` finds once it is there and shown, within `timeoutMs`. */
export async function shown(driver, css, timeoutMs) {
  const element = await driver.wait(until.elementLocated(By.css(css)), timeoutMs, `nothing matched ${css}`);
  await driver.wait(until.elementIsVisible(element), timeoutMs, `${css} stayed hidden`);
  return element;
}

/** The first element that `css` finds whose text, trimmed, is `text` (or matches it, for a RegExp). */
export async function shownWithText(driver, css, text, timeoutMs) {
  const matches = (content) => (text instanceof RegExp ? text.test(content) : content.trim() === text);
  return driver.wait(
    async () => {
      for (const element of await driver.findElements(By.css(css))) {
        try {
          if ((await element.isDisplayed()) && matches(await element.getText())) return element;
        } catch {
          // It went away between finding and reading: the page re-rendered.
        }
      }
      return null;
    },
    timeoutMs,
    `no ${css} reading ${text}`,
  );
}

/** The page's path, as the router sees it. */
export async function pathname(driver) {
  return new URL(await driver.getCurrentUrl()).pathname;
}
