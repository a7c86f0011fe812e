// The real launcher as players run it, driven through WebDriver: a build that accepts automation, started by
// WebKitWebDriver in a virtual display with a session bus and a data folder of its own, so that the launcher's
// single-instance claim, tray and storage meet nothing of another run's.
import { access, chmod, mkdir, mkdtemp, readFile, readdir, readlink, realpath, writeFile } from "node:fs/promises";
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
 * A headless Wayland compositor drawing in software, with its socket in a runtime folder of its own under `home`.
 * Resolves with the environment that makes GTK draw there, and nowhere else, once the socket accepts clients.
 */
async function startWayland(home) {
  const runtimeDir = join(home, "runtime");
  await mkdir(runtimeDir, { mode: 0o700 });
  const socket = "wayland-quillmere";
  const compositor = startProcess(
    "weston",
    [
      "--backend=headless-backend.so",
      "--use-pixman",
      "--width=1400",
      "--height=1000",
      "--idle-time=0",
      `--socket=${socket}`,
    ],
    { env: { ...process.env, XDG_RUNTIME_DIR: runtimeDir } },
  );
  const deadline = Date.now() + DRIVER_START_MS;
  for (;;) {
    if (compositor.child.exitCode !== null) throw new Error(`weston stopped:\n${compositor.output()}`);
    if (
      await access(join(runtimeDir, socket)).then(
        () => true,
        () => false,
      )
    )
      break;
    if (Date.now() > deadline) throw new Error(`weston opened no socket:\n${compositor.output()}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  // The client side of the protocol goes to the output, where a run reads what the launcher told the compositor.
  return { XDG_RUNTIME_DIR: runtimeDir, WAYLAND_DISPLAY: socket, GDK_BACKEND: "wayland", WAYLAND_DEBUG: "client" };
}

/**
 * Starts the launcher under WebKitWebDriver, with `args` on its command line and `env` added to its environment, and
 * opens a WebDriver session on its main window, or fails when there is none within `sessionStartMs`. With
 * `windowSystem` "wayland" it draws through GDK's Wayland backend in a headless weston, with no X display to fall
 * back on. Resolves with the
 * session's `driver`, `openedInBrowser()` (the addresses the launcher handed to the system's browser), its
 * data folder `dataHome`, and what the launcher and the driver wrote so far (`output()`). Everything it starts is stopped at clean-up.
 */
export async function startDrivenLauncher(
  workDir,
  label,
  { args = ["--automation"], env: extraEnv = {}, sessionStartMs = SESSION_START_MS, windowSystem = "x11" } = {},
) {
  const home = await mkdtemp(join(workDir, `launcher-${label || "player"}-`));
  const dataHome = join(home, "data");
  const configHome = join(home, "config");
  const openedInBrowser = await installRecordingBrowser(dataHome, configHome);
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: join(home, "cache"),
    TMPDIR: home,
    // The page's language and formats must not depend on the machine's settings; Chromium runs in en-US too.
    LANG: "C.UTF-8",
    LANGUAGE: "en_US",
    ...extraEnv,
  };
  const driverCommand = ["dbus-run-session", "--", "WebKitWebDriver", `--port=${port}`];
  let driverProcess;
  if (windowSystem === "wayland") {
    delete env.DISPLAY;
    Object.assign(env, await startWayland(home));
    driverProcess = startProcess(driverCommand[0], driverCommand.slice(1), { env });
  } else {
    driverProcess = startProcess("xvfb-run", ["-a", "-s", "-screen 0 1400x1000x24", ...driverCommand], { env });
  }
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

/** The environment of the driven launcher that keeps its data in `dataHome`: its display and its session bus. */
async function drivenLauncherEnvironment(dataHome) {
  const launcher = await realpath(LAUNCHER);
  for (const pid of (await readdir("/proc")).filter((name) => /^\d+$/.test(name))) {
    try {
      if ((await readlink(`/proc/${pid}/exe`)) !== launcher) continue;
      const entries = (await readFile(`/proc/${pid}/environ`, "utf8")).split("\0").filter(Boolean);
      const environment = Object.fromEntries(entries.map((entry) => entry.split(/=(.*)/s, 2)));
      if (environment.XDG_DATA_HOME === dataHome) return environment;
    } catch {
      // Gone, or another user's.
    }
  }
  throw new Error(`no launcher runs with its data in ${dataHome}`);
}

/**
 * Starts the launcher once more beside the driven one whose data is in `dataHome`, as a player's later start
 * would (its display, session bus and folders), with `args`; resolves with its exit status and output once it has
 * left.
 */
export async function startBesideDrivenLauncher({ dataHome }, args) {
  const started = startProcess(LAUNCHER, args, { env: await drivenLauncherEnvironment(dataHome) });
  const status = await started.exited;
  return { status, output: started.output() };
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
      // WebKitWebDriver may fail the search itself when the page replaces a match while it builds the handles.
      const elements = await driver.findElements(By.css(css)).catch(() => []);
      for (const element of elements) {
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
