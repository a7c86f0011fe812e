// End-to-end check of links into the launcher that players run, through WebDriver, on the page's mock: a start with
// a password-reset link opens the reset page with its token; a later start with another link hands it over to the
// running launcher, which routes its page there without a reload or a second window, and leaves with 0 at once;
// links the page does not take from outside change nothing and reach no browser. Screenshots go to
// e2e/output/webkit-links-*.png. Exits with status 1 on the first failure.
import { shown, shownWithText, startBesideDrivenLauncher } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 30_000;
// How long a refused link gets to show that it changed nothing.
const SETTLE_MS = 1_500;

/** A token as the backend mails them: 43 characters of base64url. */
const token = (seed) => seed.repeat(43).slice(0, 43);
const resetLink = (value) => `quillmere://localhost/reset?token=${value}`;

async function expectResetPageFor(driver, value) {
  await driver
    .wait(async () => (await driver.getCurrentUrl()) === resetLink(value), TIMEOUT_MS)
    .catch(async () => {
      throw new Error(`the page should show ${resetLink(value)}, not ${await driver.getCurrentUrl()}`);
    });
  await shownWithText(driver, ".login-title", "Choose a new password", TIMEOUT_MS);
  await shown(driver, '.login-form input[type="password"]', TIMEOUT_MS);
}

await runScenario("webkit-links", { launcher: true }, async ({ openLauncher }) => {
  const first = token("Ab0-_");
  const launcher = await openLauncher("", { args: ["--automation", resetLink(first)] });
  const { driver, shot, openedInBrowser } = launcher;
  await expectResetPageFor(driver, first);
  await shot("webkit-links-01-started-on-link");

  // A mark in the page's memory: a reload would lose it.
  await driver.executeScript("window.__linksRun = 'not reloaded'");
  const notReloaded = async () => (await driver.executeScript("return window.__linksRun")) === "not reloaded";

  const second = token("Zy9_-");
  const started = Date.now();
  const later = await startBesideDrivenLauncher(launcher, [resetLink(second)]);
  check(later.status === 0, `a later start with a link should leave with 0, not ${later.status}: ${later.output}`);
  check(Date.now() - started < 10_000, "a later start should leave at once");
  await expectResetPageFor(driver, second);
  check(await notReloaded(), "the running launcher should route its page without reloading it");
  check((await driver.getAllWindowHandles()).length === 1, "a later start should open no second window");
  await shot("webkit-links-02-rerouted");

  const refused = [
    "quillmere://localhost/home",
    "quillmere://localhost/reset?token=abc&next=/home",
    "quillmere://localhost/reset/x?token=abc",
    "quillmere://evil.example/reset?token=abc",
    `quillmere://localhost/reset?token=${"a".repeat(129)}`,
    "quillmere://localhost/reset?token=a%22b",
    "https://127.0.0.1:9/reset?token=abc",
    "javascript:alert(1)",
  ];
  for (const link of refused) {
    const start = await startBesideDrivenLauncher(launcher, [link]);
    check(start.status === 0, `a later start with ${link} should leave with 0, not ${start.status}: ${start.output}`);
  }
  await driver.sleep(SETTLE_MS);
  const url = await driver.getCurrentUrl();
  check(url === resetLink(second), `refused links should change nothing, but the page shows ${url}`);
  check(await notReloaded(), "refused links should not reload the page");
  const opened = await openedInBrowser();
  check(opened.length === 0, `no link should reach the browser, but ${opened.join(", ")} did`);
  await shot("webkit-links-03-refused-links-changed-nothing");
});
