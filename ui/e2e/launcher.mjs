// The real launcher as players run it, driven through WebDriver: a build that accepts automation, started by
// WebKitWebDriver in a virtual display with a session bus and a data folder of its own, so that the launcher's
// single-instance claim, tray and storage meet nothing of another run's.
import { chmod, mkdir, mkdtemp, readFile, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { join } from "node:path";
import { By, Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import { onCleanUp, startProcess } from "./cleanup.mjs";
import { repoRoot, uiRoot } from "./paths.mjs";

const BUILD_DIR = join(repoRoot, "build-webdriver");
const LAUNCHER = join(BUILD_DIR, "src", "quillmere");
const DRIVER_START_MS = 30_000;
// A launcher that accepts automation is driven within seconds; one that does not never answers.
const SESSION_START_MS = 60_000;

/**
 * Builds the launcher that accepts automation into build-webdriver/, leaving build/ to the native tests: against
 * `apiBaseUrl` and its manifest key with the page in `pageDist`, or, without them, on the page's mock.
 */
export async function buildDrivenLauncher({
  apiBaseUrl = "",
  manifestPublicKey = "",
  pageDist = join(uiRoot, "dist"),
} = {}) {
  const build = startProcess("bash", [join(repoRoot, "scripts", "build.sh"), "quillmere"], {
    env: {
      ...process.env,
      BUILD_DIR,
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
 * Starts the launcher under WebKitWebDriver, with `args` on its command line and `env` added to its environment, and
 * opens a WebDriver session on its main window, or fails when there is none within `sessionStartMs`. Resolves with the
 * session's `driver`, `openedInBrowser()` (the addresses the launcher handed to the system's browser), its
 * data folder `dataHome`, and what the launcher and the driver wrote so far (`output()`). Everything it starts is stopped at clean-up.
 */
export async function startDrivenLauncher(
  workDir,
  label,
  { args = ["--automation"], env = {}, sessionStartMs = SESSION_START_MS } = {},
) {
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
        // The page's language and formats must not depend on the machine's settings; Chromium runs in en-US too.
        LANG: "C.UTF-8",
        LANGUAGE: "en_US",
        ...env,
      },
    },
  );
  const url = `http://127.0.0.1:${port}`;
  await waitForDriver(url, driverProcess);

  const capabilities = new Capabilities({ "webkitgtk:browserOptions": { binary: LAUNCHER, args } });
  const driver = WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  let timer;
  const noSession = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`no WebDriver session with the launcher within ${sessionStartMs} ms`)),
      sessionStartMs,
    );
  });
  await Promise.race([driver.getSession(), noSession]).finally(() => clearTimeout(timer));
  // Registered after the driver process, so it runs first: the session ends before the driver is stopped. The
  // driver ends a session by closing its windows, and the launcher's window only hides when asked to close, so
  // the driver answers that it found no window: the session is over all the same.
  onCleanUp(() =>
    driver.quit().catch((error) => {
      if (error.name !== "NoSuchWindowError") throw error;
    }),
  );
  return { driver, dataHome, openedInBrowser, output: () => driverProcess.output() };
}

/** The first element that `css` finds shown, within `timeoutMs`. */
export async function shown(driver, css, timeoutMs) {
  return shownWithText(driver, css, undefined, timeoutMs);
}

/**
 * The first element that `css` finds whose text is `text` (or matches it, for a RegExp), as the engine lays it
 * out (innerText: WebKitWebDriver's own element text is empty for an element that clips its overflow), with its
 * runs of white space read as one blank and in any letter case, since the page's style capitalises many labels.
 */
export async function shownWithText(driver, css, text, timeoutMs) {
  const pattern = text instanceof RegExp ? new RegExp(text.source, `${text.flags.replace("i", "")}i`) : null;
  const matches = (shownText) => {
    const content = shownText.replace(/\s+/g, " ").trim();
    return pattern ? pattern.test(content) : content.toLowerCase() === text.toLowerCase();
  };
  return driver.wait(
    async () => {
      for (const element of await driver.findElements(By.css(css))) {
        try {
          if (
            (await element.isDisplayed()) &&
            (text === undefined || matches(await element.getProperty("innerText")))
          ) {
            return element;
          }
        } catch {
          // It went away between finding and reading: the page re-rendered.
        }
      }
      return null;
    },
    timeoutMs,
    text === undefined ? `nothing shown matched ${css}` : `no ${css} shown reading ${text}`,
  );
}

/** Whether `url` is a document of the launcher's own page. */
export function isPageAddress(url) {
  return url.startsWith("quillmere://localhost/");
}

/** The page's path, as the router sees it. */
export async function pathname(driver) {
  return new URL(await driver.getCurrentUrl()).pathname;
}

/**
 * Clicks what `shownWithText` finds (or, without `text`, what `shown` finds), finding it again when the page
 * re-rendered it between finding and clicking.
 */
export async function clickWhenShown(driver, css, text, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const left = Math.max(deadline - Date.now(), 1);
    const element = text === undefined ? await shown(driver, css, left) : await shownWithText(driver, css, text, left);
    try {
      await element.click();
      return;
    } catch (error) {
      // WebKitWebDriver reports an element the page has just replaced either as stale or, while it builds the node
      // handle, under an unknown error whose message says so.
      if (error.name !== "StaleElementReferenceError" && !/was not found|stale element/i.test(error.message))
        throw error;
      if (Date.now() > deadline) throw error;
    }
  }
}
