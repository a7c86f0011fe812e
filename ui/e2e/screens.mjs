// End-to-end check of the champions, shop, profile and settings screens on the built page (run `npm run build`
// first), signed in on the mock. Screenshots go to e2e/output/. Exits with status 1 on the first failure.
import { signInAndSkipTour } from "./account.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 10_000;

async function open(page, label) {
  await page.getByRole("navigation").getByRole("link", { name: label }).click();
}

async function champions(page, shot) {
  await open(page, "Champions");
  await page.locator(".champion-card").first().waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-01-champions");
  await page.locator(".champion-card", { hasText: "Ivywarden" }).click();
  const dialog = page.getByRole("dialog", { name: "Ivywarden" });
  await dialog.waitFor({ timeout: TIMEOUT_MS });
  const mastery = await dialog.locator(".cdm-mastery-head").innerText();
  check(mastery.includes("4,200 / 7,000 XP"), `the mastery block should read 4,200 / 7,000 XP, not ${mastery}`);
  await shot("screens-02-champion-detail");
  await dialog.getByRole("button", { name: "Close" }).click();
  await dialog.waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function shop(page, shot) {
  await open(page, "Shop");
  await page.getByRole("heading", { name: "Profile Icons" }).waitFor({ timeout: TIMEOUT_MS });
  await page.locator(".shop-icon-card .profile-icon-glyph").first().waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-03-shop");

  // The mock cannot sell: the page completes the purchase locally from the 2,450 G of the demo account.
  await page.locator(".shop-icon-card", { hasText: "Ember" }).getByRole("button", { name: "800 G" }).click();
  await page.locator(".toast-success", { hasText: "Ember added to your collection." }).waitFor({ timeout: TIMEOUT_MS });
  const soft = await page.locator(".cur-soft").innerText();
  check(soft.startsWith("1,650"), `the soft balance should drop to 1,650, not ${soft}`);

  await page.getByRole("button", { name: /Buy credits/ }).click();
  const dialog = page.getByRole("dialog", { name: "Get Credits" });
  await dialog.getByText("$4.99").waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-04-credits");
  await page.mouse.click(20, 400);
  await dialog.waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function profile(page, shot) {
  await open(page, "Profile");
  await page.locator(".match-row").first().waitFor({ timeout: TIMEOUT_MS });
  await page.locator(".profile-header .profile-icon-glyph").waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-05-profile");

  await page.locator(".match-row").first().click();
  const details = page.getByRole("dialog", { name: "Victory" });
  await details.locator(".mdm-champ", { hasText: "Ivywarden" }).first().waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-06-match-details");
  await details.getByRole("button", { name: "Close" }).click();
  await details.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  await page.getByRole("button", { name: "Edit profile" }).click();
  const edit = page.getByRole("dialog", { name: "Edit profile" });
  await edit.waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-07-edit-profile");
  await edit.getByRole("button", { name: "Cancel" }).click();
  await edit.waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function settings(page, shot) {
  await open(page, "Settings");
  await page.getByRole("heading", { name: "Settings" }).waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-08-settings");
  await page.getByRole("button", { name: "Ability Q: Q" }).click();
  await page.keyboard.press("Shift");
  await page.getByRole("button", { name: "Ability Q: Q" }).waitFor({ timeout: TIMEOUT_MS });
  await page.getByRole("button", { name: "Ability Q: Q" }).click();
  await page.keyboard.press("a");
  await page.getByRole("button", { name: "Ability Q: A" }).waitFor({ timeout: TIMEOUT_MS });
  // Space must bind, not click the focused button into a new capture.
  await page.getByRole("button", { name: "Ping wheel: V" }).click();
  await page.keyboard.press("Space");
  await page.getByRole("button", { name: "Ping wheel: Space" }).waitFor({ timeout: TIMEOUT_MS });
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("quillmere.settings")));
  check(stored.keybinds.ability_q === "A" && stored.keybinds.ping === "Space", "the captured keys should be stored");
  await page.getByRole("button", { name: "Scoreboard: Tab" }).click();
  await shot("screens-09-settings-capturing");
}

await runScenario("screens", { settleMs: 300 }, async ({ baseUrl, openBrowser }) => {
  const { page, shot } = await openBrowser();
  await signInAndSkipTour(page, baseUrl, { email: "screens@quillmere.test" }, TIMEOUT_MS);
  await champions(page, shot);
  await shop(page, shot);
  await profile(page, shot);
  await settings(page, shot);
});
