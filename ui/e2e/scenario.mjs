// The frame every mock-backed end-to-end script shares: the built page served on loopback, one Chromium page,
// a failure screenshot, uncaught page errors counted as failures, and the exit status.
import { mkdir } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./browser.mjs";
import { serveDirectory } from "./staticServer.mjs";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
export const outputDir = join(uiRoot, "e2e", "output");

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

/** Signs in on the mock (any credentials work) and dismisses the welcome tour when it shows. */
export async function signInOnMock(page, baseUrl, email, timeoutMs) {
  await page.goto(`${baseUrl}/login`);
  await page.getByLabel(/^(Email|E-mail)$/).fill(email);
  await page.locator('input[type="password"]').first().fill("any-password");
  await page.locator(".login-submit").click();
  await page.locator(".shell").waitFor({ timeout: timeoutMs });
  const skip = page.getByRole("button", { name: "Skip" });
  await skip.waitFor({ timeout: 3000 }).then(() => skip.click()).catch(() => {});
}

/**
 * Runs `scenario({ page, baseUrl, shot })` against ui/dist and exits: 0 when it passed, 1 otherwise.
 * `shot(name)` waits `settleMs` for fades and slide-ins to finish, then writes e2e/output/<name>.png.
 */
export async function runScenario(name, { settleMs }, scenario) {
  const server = await serveDirectory(join(uiRoot, "dist"));
  const browser = await launchChromium();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  const shot = async (fileName) => {
    await page.waitForTimeout(settleMs);
    await page.screenshot({ path: join(outputDir, `${fileName}.png`) });
  };
  let failed = false;
  try {
    await mkdir(outputDir, { recursive: true });
    await scenario({ page, baseUrl: server.url, shot });
    check(pageErrors.length === 0, `the page threw: ${pageErrors.join("; ")}`);
    console.log(`${name} e2e passed; screenshots in ${outputDir}`);
  } catch (error) {
    failed = true;
    console.error(`${name} e2e failed: ${error instanceof Error ? error.message : error}`);
    await page.screenshot({ path: join(outputDir, `${name}-failure.png`) }).catch(() => {});
  } finally {
    await browser.close();
    await server.close();
  }
  process.exit(failed ? 1 : 0);
}
