// End-to-end check of the champions, shop, profile and settings screens on the built page (run `npm run build`
// first), signed in on the mock, with an accessibility audit of every screen a player meets on the way (the match
// flow's own screens are audited by the match run). Screenshots go to e2e/output/. Exits with status 1 on the first
// failure.
import { signIn, skipWelcomeTour } from "./account.mjs";
import { createAudit } from "./axe.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 10_000;

async function open(page, label) {
  await page.getByRole("navigation").getByRole("link", { name: label }).click();
}

async function guest(page, baseUrl, audit) {
  await page.goto(`${baseUrl}/login`);
  await page.locator(".login-card").waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "sign-in");
  await page.getByRole("tab", { name: "Create account" }).click();
  await page.getByLabel("Confirm password").waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "register");
  await page.getByRole("tab", { name: "Sign in" }).click();
  await page.getByRole("button", { name: "Forgot password?" }).click();
  const forgot = page.getByRole("dialog", { name: "Reset password" });
  await forgot.waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "forgot password");
  await page.keyboard.press("Escape");
  await forgot.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  await page.goto(`${baseUrl}/reset?token=e2e-token`);
  await page.getByRole("heading", { name: "Choose a new password" }).waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "reset");
  await page.goto(`${baseUrl}/login`);
  await signIn(page, { email: "screens@quillmere.test" }, TIMEOUT_MS);
  await page.getByRole("dialog", { name: "Welcome to Quillmere" }).waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "onboarding");
  await skipWelcomeTour(page, TIMEOUT_MS);
}

async function frame(page, audit) {
  await page.locator(".spotlight-card").waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "home");
  await page.locator(".nb-button").click();
  await page.locator(".nb-dropdown").waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "notifications");
  await page.locator(".nb-button").click();
  await page.getByTitle("Change profile icon").click();
  const picker = page.getByRole("dialog", { name: "Profile Icon" });
  await picker.getByText("Tide").waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "profile icon picker");
  await page.keyboard.press("Escape");
  await picker.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  await open(page, "Play");
  await page.locator(".play-root").waitFor({ timeout: TIMEOUT_MS });
  await page.locator(".play-suggestions-pill").click();
  await page.getByRole("region", { name: "Quick invite" }).waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "play with quick invite");
  await page.getByRole("region", { name: "Quick invite" }).getByRole("button", { name: "Close" }).click();
}

async function champions(page, shot, audit) {
  await open(page, "Champions");
  await page.locator(".champion-card").first().waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-01-champions");
  await audit.screen(page, "champions");
  await page.locator(".champion-card", { hasText: "Ivywarden" }).click();
  const dialog = page.getByRole("dialog", { name: "Ivywarden" });
  await dialog.waitFor({ timeout: TIMEOUT_MS });
  const mastery = await dialog.locator(".cdm-mastery-head").innerText();
  check(mastery.includes("4,200 / 7,000 XP"), `the mastery block should read 4,200 / 7,000 XP, not ${mastery}`);
  await shot("screens-02-champion-detail");
  await audit.screen(page, "champion details");
  await dialog.getByRole("button", { name: "Close" }).click();
  await dialog.waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function shop(page, shot, audit) {
  await open(page, "Shop");
  await page.getByRole("heading", { name: "Profile Icons" }).waitFor({ timeout: TIMEOUT_MS });
  await page.locator(".shop-icon-card .profile-icon-glyph").first().waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-03-shop");
  await audit.screen(page, "shop");

  // The mock cannot sell: the page completes the purchase locally from the 2,450 G of the demo account.
  await page.locator(".shop-icon-card", { hasText: "Ember" }).getByRole("button", { name: "800 G" }).click();
  await page.locator(".toast-success", { hasText: "Ember added to your collection." }).waitFor({ timeout: TIMEOUT_MS });
  const soft = await page.locator(".cur-soft").innerText();
  check(soft.startsWith("1,650"), `the soft balance should drop to 1,650, not ${soft}`);

  await page.getByRole("button", { name: /Buy credits/ }).click();
  const dialog = page.getByRole("dialog", { name: "Get Credits" });
  await dialog.getByText("$4.99").waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-04-credits");
  await audit.screen(page, "credits");
  await page.mouse.click(20, 400);
  await dialog.waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function profile(page, shot, audit) {
  await open(page, "Profile");
  await page.locator(".match-row").first().waitFor({ timeout: TIMEOUT_MS });
  await page.locator(".profile-header .profile-icon-glyph").waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-05-profile");
  await audit.screen(page, "profile");

  await page.locator(".match-row").first().click();
  const details = page.getByRole("dialog", { name: "Victory" });
  await details.locator(".mdm-champ", { hasText: "Ivywarden" }).first().waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-06-match-details");
  await audit.screen(page, "match details");
  await details.getByRole("button", { name: "Close" }).click();
  await details.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  await page.getByRole("button", { name: "Edit profile" }).click();
  const edit = page.getByRole("dialog", { name: "Edit profile" });
  await edit.waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-07-edit-profile");
  await audit.screen(page, "edit profile");
  await edit.getByRole("button", { name: "Cancel" }).click();
  await edit.waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function settings(page, shot, audit) {
  await open(page, "Settings");
  await page.getByRole("heading", { name: "Settings" }).waitFor({ timeout: TIMEOUT_MS });
  await shot("screens-08-settings");
  await audit.screen(page, "settings");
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

async function social(page, shot, baseUrl, audit) {
  await open(page, "Friends");
  const miraRow = page.locator(".friends-row", { hasText: "MiraVale" });
  await miraRow.waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "friends");
  await miraRow.getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name: "Report player" }).click();
  const report = page.getByRole("dialog", { name: "Report MiraVale" });
  await report.waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "report dialog");
  await page.keyboard.press("Escape");
  await report.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  await miraRow.getByRole("button", { name: "Message" }).click();
  await page.getByRole("region", { name: "MiraVale" }).waitFor({ timeout: TIMEOUT_MS });
  await page.getByRole("button", { name: "Insert emoji" }).click();
  await page.locator(".ep-root").waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "chat dock with emoji picker");
  await page.keyboard.press("Escape");

  // The mock cannot deliver: the warning toast must stand clear of the open dock in the same corner.
  const chat = page.getByRole("region", { name: "MiraVale" });
  await chat.getByRole("textbox").fill("gg");
  await page.keyboard.press("Enter");
  const toast = page.locator(".toast-warning", { hasText: "Chat requires the backend." });
  await toast.waitFor({ timeout: TIMEOUT_MS });
  const toastBox = await toast.boundingBox();
  const dockBox = await page.locator(".chatdock-root").boundingBox();
  check(toastBox.y + toastBox.height <= dockBox.y, "the toast should stand above the open chat dock");
  await shot("screens-10-chat-toast");
  await chat.getByRole("button", { name: "Minimise" }).click();
  await miraRow.getByRole("button", { name: "Invite" }).click();
  await page.getByRole("region", { name: "Party chat" }).waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "party and party chat");

  // Without a backend there is no profile to show: the page says so.
  await page.goto(`${baseUrl}/players/usr_mira`);
  await page.getByText("Player not found").waitFor({ timeout: TIMEOUT_MS });
  await audit.screen(page, "player page");
}

await runScenario("screens", { settleMs: 300 }, async ({ baseUrl, openBrowser }) => {
  const { page, shot } = await openBrowser();
  const audit = createAudit("screens");
  await guest(page, baseUrl, audit);
  await frame(page, audit);
  await champions(page, shot, audit);
  await shop(page, shot, audit);
  await profile(page, shot, audit);
  await settings(page, shot, audit);
  await social(page, shot, baseUrl, audit);
  audit.finish();
});
