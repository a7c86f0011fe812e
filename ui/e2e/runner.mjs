// The frame every end-to-end script runs in: the page served on loopback (on its mock, or against the reference
// server), as many browsers or driven launchers as the script opens, screenshots, uncaught page errors and
// refusals of the page's content security policy counted as failures, failure screenshots, clean-up of all of it,
// and the exit status.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { serveMockBackend, startHostileBackend, startReferenceBackend } from "./backends.mjs";
import { launchChromium } from "./browser.mjs";
import { cleanUp, makeWorkDir, onCleanUp } from "./cleanup.mjs";
import { buildDrivenLauncher, startDrivenLauncher } from "./launcher.mjs";
import { outputDir } from "./paths.mjs";

const START_SPECK = `
  const speck = document.createElement("div");
  speck.id = "e2e-repaint-speck";
  Object.assign(speck.style, {
    position: "fixed", left: "0", top: "0", width: "1px", height: "1px", background: "#fff",
    opacity: "0.001", pointerEvents: "none", zIndex: "2147483647",
  });
  document.documentElement.append(speck);
  let odd = false;
  const step = () => {
    if (!speck.isConnected) return;
    odd = !odd;
    speck.style.opacity = odd ? "0.0011" : "0.001";
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
`;
const STOP_SPECK = `document.getElementById("e2e-repaint-speck")?.remove();`;

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

/**
 * Runs `scenario({ baseUrl, apiBaseUrl, hostile, openBrowser, openLauncher, stopServer, resumeServer })` and
 * exits: 0 when it passed, 1 when a step failed or a page threw. The page is ui/dist on its mock backend, or with
 * `referenceServer` a build of its own against a demo instance of the reference server (whose address is
 * `apiBaseUrl`, with a client release of `demoSizeMiB` whose files are fetched from `releaseUrl` when given, else
 * from the server itself); `stopServer()` and `resumeServer()` freeze and thaw that
 * server, so that a screenshot can catch what would otherwise pass too quickly. With `hostileBackend` the page is
 * built against the backend of hostileBackend.mjs (`hostile`, at `apiBaseUrl`).
 *
 * `openBrowser(label)` launches a Chromium with a profile of its own and resolves with its `context`, its first
 * `page` and `shot(fileName, page = first page)`, which waits `settleMs` for fades and slide-ins to finish, then
 * writes e2e/output/<fileName>.png. When the run fails, the last page each browser still has open is saved as
 * e2e/output/<name>-failure[-<label>].png.
 *
 * With `launcher`, the same page is also built into the launcher (see launcher.mjs), and `openLauncher(label,
 * options)` starts one under WebDriver (options as for `startDrivenLauncher`): it resolves with its `driver`, `shot(fileName)`, `openedInBrowser()` and `dataHome`.
 * What its page writes to the console as an error or a refusal fails the run, unless it matches
 * `expectedConsoleErrors`, and a failed run saves its window as <name>-failure[-<label>].png.
 */
export async function runScenario(
  name,
  {
    referenceServer = false,
    hostileBackend = false,
    demoSizeMiB = 1,
    releaseUrl,
    launcher = false,
    expectedConsoleErrors = [],
    settleMs = 0,
  },
  scenario,
) {
  const pageErrors = [];
  const browsers = [];
  const launchers = [];
  let workDir;

  const screenshot = async (page, fileName) => {
    if (settleMs > 0) await page.waitForTimeout(settleMs);
    await page.screenshot({ path: join(outputDir, `${fileName}.png`) });
  };

  const openBrowser = async (label = "") => {
    const browser = await launchChromium(workDir);
    onCleanUp(browser.close);
    const pages = [];
    const watch = (page) => {
      pages.push(page);
      const whose = label ? `${label}'s page` : "the page";
      page.on("pageerror", (error) => pageErrors.push(`${whose} threw: ${error.message}`));
      // Chromium reports each refusal on the console only.
      page.on("console", (message) => {
        if (message.type() === "error" && message.text().includes("Content Security Policy")) {
          pageErrors.push(`${whose} broke its policy: ${message.text()}`);
        }
      });
    };
    browser.context.pages().forEach(watch);
    browser.context.on("page", watch);
    browsers.push({ label, lastOpenPage: () => pages.findLast((page) => !page.isClosed()) });
    const page = pages[0] ?? (await browser.context.newPage());
    return { context: browser.context, page, shot: (fileName, onPage = page) => screenshot(onPage, fileName) };
  };

  const saveWindow = async (driver, fileName) => {
    if (settleMs > 0) await driver.sleep(settleMs);
    // WebKit takes a window's picture after its next paint, and a page at rest paints nothing when it renders
    // without a GPU; so a speck no one can see changes every frame while the picture is taken.
    await driver.executeScript(START_SPECK);
    try {
      await writeFile(join(outputDir, `${fileName}.png`), await driver.takeScreenshot(), "base64");
    } finally {
      await driver.executeScript(STOP_SPECK);
    }
  };

  const openLauncher = async (label = "", options = {}) => {
    const launcher = await startDrivenLauncher(workDir, label, options);
    launchers.push({ label, ...launcher });
    return { ...launcher, shot: (fileName) => saveWindow(launcher.driver, fileName) };
  };

  // WebKit writes "CONSOLE JS ERROR" for an uncaught error and "CONSOLE SECURITY ERROR" for a refusal.
  const launcherPageErrors = () =>
    launchers.flatMap(({ label, output }) =>
      output()
        .split("\n")
        .filter((line) => / CONSOLE (JS|SECURITY) ERROR /.test(line))
        .filter((line) => !expectedConsoleErrors.some((expected) => expected.test(line)))
        .map((line) => `${label ? `${label}'s launcher` : "the launcher"} reported: ${line}`),
    );

  let failed = false;
  try {
    await mkdir(outputDir, { recursive: true });
    workDir = await makeWorkDir();
    const backend = referenceServer
      ? await startReferenceBackend(workDir, { demoSizeMiB, releaseUrl })
      : hostileBackend
        ? await startHostileBackend(workDir)
        : await serveMockBackend();
    if (launcher) await buildDrivenLauncher(backend.launcherBuild);
    await scenario({ ...backend, openBrowser, openLauncher });
    const errors = [...pageErrors, ...launcherPageErrors()];
    check(errors.length === 0, errors.join("; "));
    console.log(`${name} e2e passed; screenshots in ${outputDir}`);
  } catch (error) {
    failed = true;
    console.error(`${name} e2e failed: ${error instanceof Error ? error.message : error}`);
    for (const { label, lastOpenPage } of browsers) {
      const fileName = label ? `${name}-failure-${label}` : `${name}-failure`;
      await lastOpenPage()
        ?.screenshot({ path: join(outputDir, `${fileName}.png`) })
        .catch(() => {});
    }
    for (const { label, driver, output } of launchers) {
      await saveWindow(driver, label ? `${name}-failure-${label}` : `${name}-failure`).catch(() => {});
      console.error(`${label ? `${label}'s launcher` : "the launcher"} wrote:\n${output()}`);
    }
  } finally {
    await cleanUp();
  }
  process.exit(failed ? 1 : 0);
}
