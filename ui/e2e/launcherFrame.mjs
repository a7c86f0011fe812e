// End-to-end check of the page in the launcher that players run (WebKitGTK, the page's own scheme, the real
// bridge), driven through WebDriver, on the page's mock: sign in, the frame, every navigation item, French and
// back. Screenshots go to e2e/output/webkit-frame-*.png. Exits with status 1 on the first failure.
import { signInDriven, skipWelcomeTourDriven } from "./account.mjs";
import { clickWhenShown, pathname, shown, shownWithText } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

// Generous: the launcher starts WebKit's processes in a virtual display on a machine that may be busy.
const TIMEOUT_MS = 30_000;

const SCREENS = [
  { path: "/home", root: ".home-root", en: "Home", fr: "Accueil" },
  { path: "/play", root: ".play-root", en: "Play", fr: "Jouer" },
  { path: "/champions", root: ".champions-root", en: "Champions", fr: "Champions" },
  { path: "/shop", root: ".shop-root", en: "Shop", fr: "Boutique" },
  { path: "/friends", root: ".friends-root", en: "Friends", fr: "Amis" },
  { path: "/profile", root: ".profile-root", en: "Profile", fr: "Profil" },
  { path: "/settings", root: ".settings-root", en: "Settings", fr: "Paramètres" },
];

async function navLabels(driver) {
  const labels = await driver.findElements({ css: ".shell-nav .shell-nav-label" });
  return (await Promise.all(labels.map((label) => label.getProperty("innerText")))).join(", ");
}

/** The chip marked as the interface language, which must follow the switch with the texts. */
async function pressedChip(driver) {
  return driver.executeScript('return document.querySelector(".settings-chip[aria-pressed=true]")?.lang');
}

async function expectNavIn(driver, language) {
  const expected = SCREENS.map((screen) => screen[language]).join(", ");
  await driver
    .wait(async () => (await navLabels(driver)) === expected, TIMEOUT_MS)
    .catch(async () => {
      throw new Error(`the navigation should read ${expected}, not ${await navLabels(driver)}`);
    });
}

await runScenario("webkit-frame", { launcher: true }, async ({ openLauncher }) => {
  const { driver, shot } = await openLauncher();

  await shown(driver, ".login-card", TIMEOUT_MS);
  const start = await driver.getCurrentUrl();
  check(start === "quillmere://localhost/login", `a guest should land on quillmere://localhost/login, not ${start}`);
  check(await driver.executeScript("return typeof window.__QUILLMERE__"), "the page should have the launcher's bridge");
  await driver.sleep(1500); // let the maze carve a little so the screenshot shows it
  await shot("webkit-frame-01-login");

  await signInDriven(driver, { email: "e2e@quillmere.test" }, TIMEOUT_MS);
  await shownWithText(driver, '[role="dialog"]', /Welcome to Quillmere/i, TIMEOUT_MS);
  await shot("webkit-frame-02-home-onboarding");
  await skipWelcomeTourDriven(driver, TIMEOUT_MS);

  await expectNavIn(driver, "en");
  await shown(driver, '[title="Connected as Wayfinder"]', TIMEOUT_MS);
  // The mock build has no content server: the patcher says so through the bridge, and the panel offers Play.
  await shownWithText(driver, ".home-hero a.pb.pb-play", "Play", TIMEOUT_MS);
  await shot("webkit-frame-03-home");

  for (const [index, screen] of SCREENS.entries()) {
    await clickWhenShown(driver, ".shell-nav-label", screen.en, TIMEOUT_MS);
    await shown(driver, screen.root, TIMEOUT_MS);
    const path = await pathname(driver);
    check(path === screen.path, `${screen.en} should open ${screen.path}, not ${path}`);
    const active = await (
      await shown(driver, ".shell-nav-link.active .shell-nav-label", TIMEOUT_MS)
    ).getProperty("innerText");
    check(active === screen.en, `${screen.en} should be the active item, not ${active}`);
    await driver.sleep(400); // the screen's entrance
    await shot(`webkit-frame-${String(index + 4).padStart(2, "0")}-${screen.en.toLowerCase()}`);
  }

  // On Settings now: French, then English again, each kept for the next start.
  await clickWhenShown(driver, '.settings-chip[lang="fr"]', undefined, TIMEOUT_MS);
  await expectNavIn(driver, "fr");
  await shownWithText(driver, ".settings-title", "Paramètres", TIMEOUT_MS);
  check(
    (await driver.executeScript('return localStorage.getItem("quillmere.lang")')) === "fr",
    "French should be stored",
  );
  check((await pressedChip(driver)) === "fr", "the French chip should be marked");
  await shot("webkit-frame-11-settings-fr");
  await clickWhenShown(driver, '.settings-chip[lang="en"]', undefined, TIMEOUT_MS);
  await expectNavIn(driver, "en");
  check(
    (await driver.executeScript('return localStorage.getItem("quillmere.lang")')) === "en",
    "English should be stored",
  );
  check((await pressedChip(driver)) === "en", "the English chip should be marked");
  await shot("webkit-frame-12-settings-en");

  await clickWhenShown(driver, ".shell-logout", "Sign out", TIMEOUT_MS);
  await shown(driver, ".login-card", TIMEOUT_MS);
  check((await pathname(driver)) === "/login", "signing out should return to /login");
  await shot("webkit-frame-13-signed-out");
});
