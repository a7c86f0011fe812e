// The frame every end-to-end script runs in: the page served on loopback (on its mock, or against the reference
// server), as many browsers as the script opens, screenshots, uncaught page errors and refusals of the page's
// content security policy counted as failures, failure screenshots, clean-up of all of it, and the exit status.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { serveMockBackend, startHostileBackend, startReferenceBackend } from "./backends.mjs";
import { launchChromium } from "./browser.mjs";
import { cleanUp, makeWorkDir, onCleanUp } from "./cleanup.mjs";
import { outputDir } from "./paths.mjs";

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

/**
 * Runs `scenario({ baseUrl, apiBaseUrl, hostile, openBrowser })` and exits: 0 when it passed, 1 when a step failed
 * or a page threw. The page is ui/dist on its mock backend, or with `referenceServer` a build of its own against a
 * demo instance of the reference server (whose address is `apiBaseUrl`), or with `hostileBackend` one against the
 * backend of hostileBackend.mjs (`hostile`, at `apiBaseUrl`).
 *
 * `openBrowser(label)` launches a Chromium with a profile of its own and resolves with its `context`, its first
 * `page` and `shot(fileName, page = first page)`, which waits `settleMs` for fades and slide-ins to finish, then
 * writes e2e/output/<fileName>.png. When the run fails, the last page each browser still has open is saved as
 * e2e/output/<name>-failure[-<label>].png.
 */
export async function runScenario(name, { referenceServer = false, hostileBackend = false, settleMs = 0 }, scenario) {
  const pageErrors = [];
  const browsers = [];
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

  let failed = false;
  try {
    await mkdir(outputDir, { recursive: true });
    workDir = await makeWorkDir();
    const backend = referenceServer
      ? await startReferenceBackend(workDir)
      : hostileBackend
        ? await startHostileBackend(workDir)
        : await serveMockBackend();
    await scenario({ ...backend, openBrowser });
    check(pageErrors.length === 0, pageErrors.join("; "));
    console.log(`${name} e2e passed; screenshots in ${outputDir}`);
  } catch (error) {
    failed = true;
    console.error(`${name} e2e failed: ${error instanceof Error ? error.message : error}`);
    for (const { label, lastOpenPage } of browsers) {
      const fileName = label ? `${name}-failure-${label}` : `${name}-failure`;
      await lastOpenPage()?.screenshot({ path: join(outputDir, `${fileName}.png`) }).catch(() => {});
    }
  } finally {
    await cleanUp();
  }
  process.exit(failed ? 1 : 0);
}
