// End-to-end check of the built page (run `npm run build` first): sign in on the mock, see the frame,
// switch to French. Screenshots go to e2e/output/. Exits with status 1 on the first failure.
import { signIn } from "./account.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 10_000;

await runScenario("frame", {}, async ({ baseUrl, openBrowser }) => {
  const { page, shot } = await openBrowser();
  // Before any script has run, the built document alone shows the start screen; the app's first render replaces it.
  let releaseScripts;
  const scriptsHeld = new Promise((resolve) => (releaseScripts = resolve));
  await page.route(/\.js$/, async (route) => {
    await scriptsHeld;
    await route.continue();
  });
  await page.goto(`${baseUrl}/`, { waitUntil: "commit" });
  await page.locator(".start-screen .titlebar-brand").waitFor({ timeout: TIMEOUT_MS });
  await shot("00-start-screen");
  releaseScripts();
  await page.locator(".login-card").waitFor({ timeout: TIMEOUT_MS });
  check((await page.locator(".start-screen").count()) === 0, "the app should have replaced the start screen");
  await page.unroute(/\.js$/);
  check(new URL(page.url()).pathname === "/login", `a guest should land on /login, not ${page.url()}`);
  await page.waitForTimeout(1500); // let the maze carve a little so the screenshot shows it
  await shot("01-login");

  await signIn(page, { email: "e2e@quillmere.test" }, TIMEOUT_MS);
  await page.getByRole("dialog", { name: "Welcome to Quillmere" }).waitFor({ timeout: TIMEOUT_MS });
  await shot("02-home-onboarding");
  await page.getByRole("button", { name: "Skip" }).click();

  const nav = page.getByRole("navigation");
  for (const label of ["Home", "Play", "Champions", "Shop", "Friends", "Profile", "Settings"]) {
    await nav.getByRole("link", { name: label }).waitFor({ timeout: TIMEOUT_MS });
  }
  check(await page.getByTitle("Connected as Wayfinder").isVisible(), "the title bar should name the player");
  await page.locator(".shell-topbar .profile-icon-glyph").waitFor({ timeout: TIMEOUT_MS });
  await shot("03-frame-home");

  await nav.getByRole("link", { name: "Play" }).click();
  await page.locator(".play-root").waitFor({ timeout: TIMEOUT_MS });
  check(new URL(page.url()).pathname === "/play", "the Play link should open /play");
  check(
    await nav.getByRole("link", { name: "Play" }).evaluate((link) => link.classList.contains("active")),
    "Play should be the active item",
  );

  await page.locator(".nb-button").click();
  await page.locator(".nb-dropdown").waitFor({ timeout: TIMEOUT_MS });
  await shot("04-notifications");
  await page.mouse.click(640, 600);

  await page.getByTitle("Change profile icon").click();
  await page.getByRole("dialog", { name: "Profile Icon" }).getByText("Tide").waitFor({ timeout: TIMEOUT_MS });
  await shot("05-icon-picker");
  // The mock refuses to equip: the picker puts the old icon back and says why in a toast.
  await page
    .getByRole("dialog", { name: "Profile Icon" })
    .getByRole("button", { name: /Lozenge/ })
    .click();
  await page.locator(".toast-warning").waitFor({ timeout: TIMEOUT_MS });
  await shot("06-equip-refused-toast");
  await page.keyboard.press("Escape");

  await page.goto(`${baseUrl}/this/does/not/exist`);
  await page.locator(".shell").waitFor({ timeout: TIMEOUT_MS });
  check(new URL(page.url()).pathname === "/home", `an unknown path should end on /home, not ${page.url()}`);

  await page.getByRole("button", { name: "Sign out" }).click();
  await page.locator(".login-card").waitFor({ timeout: TIMEOUT_MS });
  await page.getByRole("button", { name: "FR", exact: true }).click();
  await page.getByRole("button", { name: "Se connecter" }).first().waitFor({ timeout: TIMEOUT_MS });
  check(
    (await page.evaluate(() => localStorage.getItem("quillmere.lang"))) === "fr",
    "the language choice should be stored",
  );
  check((await page.evaluate(() => document.documentElement.lang)) === "fr", "the document should say it is in French");
  await shot("07-login-fr");

  await signIn(page, { email: "e2e@quillmere.test" }, TIMEOUT_MS);
  for (const label of ["Accueil", "Jouer", "Boutique", "Amis", "Paramètres"]) {
    await nav.getByRole("link", { name: label }).waitFor({ timeout: TIMEOUT_MS });
  }
  await shot("08-frame-fr");
});
