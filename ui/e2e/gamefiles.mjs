// End-to-end check of the sign-in screens, Home and the game-files button of the built page (run
// `npm run build` first). The first part runs as in a plain browser on the mock backend; the second
// injects a stand-in for the desktop shell before the page's scripts run and drives an installation
// through it. Screenshots go to e2e/output/. Exits with status 1 on the first failure.
import { fillRegistration, register, signIn, skipWelcomeTour } from "./account.mjs";
import { installShellStub } from "./shellStub.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 10_000;
const UNREACHABLE_TEXT =
  "http error: error sending request for url (https://cdn.quillmere.example/client/bin/quillmere-client)";
const CHECKSUM_TEXT =
  "checksum mismatch on maps/arena.pak (got 3f7a9c0d5b1e4a2f8c6d0e9b7a5c3e1f2d4b6a8c0e2f4a6b8d0c2e4f6a8b0c2d, expected 9b1c…)";

const MIB = 1024 * 1024;
const IVY = { email: "ivy@quillmere.test", username: "Ivy", password: "secret1" };

async function registerIvy(page, baseUrl, shot) {
  await page.goto(`${baseUrl}/`);
  await page.locator(".login-card").waitFor({ timeout: TIMEOUT_MS });
  await fillRegistration(page, { ...IVY, confirmation: "secret2" });
  await page.getByRole("button", { name: "Create account" }).click();
  await page.getByRole("alert").getByText("Passwords don't match.").waitFor({ timeout: TIMEOUT_MS });
  await page.getByRole("button", { name: "Show password" }).first().click();
  await page.waitForTimeout(1200); // let the maze carve a little so the screenshot shows it
  await shot("gamefiles-01-register-mismatch");

  await register(page, IVY, TIMEOUT_MS);
  await skipWelcomeTour(page, TIMEOUT_MS);
}

async function checkHome(page, texts, name, shot) {
  const hero = page.locator(".home-hero");
  await hero.getByRole("heading", { name: texts.heroTitle }).waitFor({ timeout: TIMEOUT_MS });
  await hero.getByRole("link", { name: texts.play }).waitFor({ timeout: TIMEOUT_MS });
  for (const label of [texts.dailyQuests, texts.lastMatch, texts.spotlight, texts.news]) {
    await page.getByRole("heading", { name: label }).waitFor({ timeout: TIMEOUT_MS });
  }
  check((await page.locator(".quest-card").count()) === 3, "Home should show the three daily quests");
  check((await page.locator(".news-card").count()) === 3, "Home should show the three news items");
  await page.waitForTimeout(1200);
  await shot(name);
}

async function plainBrowser(page, baseUrl, shot) {
  await registerIvy(page, baseUrl, shot);
  await checkHome(
    page,
    {
      heroTitle: "The maze rises.",
      play: "Play",
      dailyQuests: "Daily Quests",
      lastMatch: "Last Match",
      spotlight: "Champion Spotlight",
      news: "News",
    },
    "gamefiles-02-home-en",
    shot,
  );
  const content = page.locator(".shell-content");
  await content.evaluate((element) => element.scrollTo(0, element.scrollHeight));
  await page.waitForTimeout(300);
  await shot("gamefiles-02b-home-en-lower");
  await content.evaluate((element) => element.scrollTo(0, 0));

  await page.locator(".last-match").click();
  await page.locator(".mdm-modal").waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-03-last-match-details");
  await page.keyboard.press("Escape");

  await page.evaluate(() => localStorage.setItem("quillmere.lang", "fr"));
  await page.reload();
  await checkHome(
    page,
    {
      heroTitle: "Le labyrinthe s'élève.",
      play: "Jouer",
      dailyQuests: "Quêtes du jour",
      lastMatch: "Dernière partie",
      spotlight: "Champion à la une",
      news: "Actualités",
    },
    "gamefiles-04-home-fr",
    shot,
  );
  await page.evaluate(() => localStorage.setItem("quillmere.lang", "en"));

  // The guest screens: the forgot dialog and the reset page, signed out.
  await page.getByRole("button", { name: "Se déconnecter" }).click();
  await page.locator(".login-card").waitFor({ timeout: TIMEOUT_MS });
  await page.getByRole("button", { name: "EN", exact: true }).click();
  await page.getByRole("button", { name: "Forgot password?" }).click();
  const dialog = page.getByRole("dialog", { name: "Reset password" });
  await dialog.getByLabel("Email").fill("ivy@quillmere.test");
  await shot("gamefiles-05-forgot");
  await dialog.getByRole("button", { name: "Send reset link" }).click();
  await dialog.getByText("If that email is registered, a reset link is on its way.").waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-06-forgot-sent");
  await dialog.getByRole("button", { name: "Close" }).click();

  await page.goto(`${baseUrl}/reset?token=tok_e2e`);
  await page.getByLabel("New password").fill("12345");
  await page.getByLabel("Confirm password").fill("12345");
  await page.getByRole("button", { name: "Update password" }).click();
  await page.getByRole("alert").getByText("Password must be at least 6 characters.").waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-07-reset");
}

async function insideShell(page, baseUrl, shot) {
  const button = page.locator(".home-hero .pb");
  const calls = (name) =>
    page.evaluate((command) => window.__shellStub.calls.filter((call) => call === command).length, name);

  await page.goto(`${baseUrl}/login`);
  await signIn(page, IVY, TIMEOUT_MS);
  check((await calls("patcher_set_download_limit")) === 1, "the page should send its download limit as it starts");

  await page.getByRole("button", { name: "Install 12.2 MB" }).waitFor({ timeout: TIMEOUT_MS });
  check(
    await button.evaluate((element) => element.classList.contains("pb-install")),
    "Install should use the install face",
  );
  await shot("gamefiles-08-install");

  await button.click();
  for (let i = 0; i < 9; i += 1) await page.evaluate(() => window.__shellStub.step());
  await page.getByText("Installing — 67%").waitFor({ timeout: TIMEOUT_MS });
  check((await page.locator(".pb-file").textContent()) === "maps/arena.pak", "the current file should be shown");
  check((await page.locator(".pb-bytes").textContent()) === "8.2 MB / 12.2 MB", "the byte counts should be shown");
  const speed = await page.locator(".pb-speed").textContent();
  check(speed === "2 MB/s · 3 sec left", `the speed and time left should be shown, not ${speed}`);
  await page.waitForTimeout(300);
  await shot("gamefiles-09-installing");

  // Cancelled two thirds in: the panel offers what is left, and the next install goes on from there.
  await button.getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("button", { name: "Install Resume · 4 MB left" }).waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-09b-cancelled");
  await button.click();
  await page.evaluate(() => window.__shellStub.step());
  await page.getByText("Installing — 75%").waitFor({ timeout: TIMEOUT_MS });

  while (await page.evaluate(() => window.__shellStub.step()));
  await page.getByRole("button", { name: "Play", exact: true }).and(button).waitFor({ timeout: TIMEOUT_MS });
  check((await calls("patcher_status")) === 3, "the cancel and patcher:done should each ask for the status again");
  await shot("gamefiles-10-installed");

  await button.click();
  await page.waitForURL(`${baseUrl}/play`, { timeout: TIMEOUT_MS });
  check((await calls("patcher_launch")) === 1, "Play should ask the shell to launch the game");

  // An older installation on disk: the update face.
  await page.evaluate(() => localStorage.setItem("e2e.installed", "0.0.9"));
  await page.goto(`${baseUrl}/home`);
  await page.getByRole("button", { name: "Update 0.0.9 → 0.1.0 · 4.5 MB" }).waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-11-update");

  // Too little room on the disk: the face says how much is needed and how much is free.
  await page.evaluate((room) => (window.__shellStub.diskSpace = room), {
    needed_bytes: 96 * MIB,
    free_bytes: 48 * MIB,
  });
  await button.click();
  await page
    .getByRole("button", { name: "Retry Not enough disk space: 96 MB needed, 48 MB free." })
    .waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-11b-no-space");
  await page.evaluate(() => (window.__shellStub.diskSpace = null));
  await button.click();
  await page.getByRole("button", { name: "Update 0.0.9 → 0.1.0 · 4.5 MB" }).waitFor({ timeout: TIMEOUT_MS });

  // A content server that cannot be reached, then a corrupted download: each face offers Retry.
  await page.evaluate((text) => (window.__shellStub.failInstallWith = text), UNREACHABLE_TEXT);
  await button.click();
  await page
    .getByRole("button", { name: "Retry Server unreachable — check the backend is running." })
    .waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-12-unreachable");

  await page.evaluate((text) => (window.__shellStub.failInstallWith = text), CHECKSUM_TEXT);
  await button.click();
  await page.getByRole("button", { name: "Update 0.0.9 → 0.1.0 · 4.5 MB" }).click();
  await page.getByRole("button", { name: `Retry ${CHECKSUM_TEXT}` }).waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-13-error");

  // Without a network every failure reads as offline, and the status is asked again once it returns.
  await button.click();
  await page.getByRole("button", { name: /^Update/ }).waitFor({ timeout: TIMEOUT_MS });
  await page.context().setOffline(true);
  await button.click();
  await page
    .getByRole("button", { name: "Retry No internet connection — check your wifi or network." })
    .waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-14-offline");
  const before = await calls("patcher_status");
  await page.context().setOffline(false);
  await page.getByRole("button", { name: /^Update/ }).waitFor({ timeout: TIMEOUT_MS });
  check((await calls("patcher_status")) === before + 1, "going online should ask for the status again");

  // The download limit chosen in Settings reaches the patcher at once, and again at the next start.
  await page.goto(`${baseUrl}/settings`);
  await page.getByRole("radio", { name: "5 MB/s", exact: true }).click();
  const limit = () => page.evaluate(() => window.__shellStub.downloadLimit);
  check((await limit()) === 5 * MIB, "choosing a download limit should tell the patcher");
  await shot("gamefiles-15-download-limit");
  await page.reload();
  await page.getByRole("radio", { name: "5 MB/s", exact: true }).waitFor({ timeout: TIMEOUT_MS });
  check((await limit()) === 5 * MIB, "the page should send the stored download limit as it starts");

  await gameFolder(page, baseUrl, shot);
}

/** Settings → Game files: the folder, a refused and a finished move, then an uninstall after its confirmation. */
async function gameFolder(page, baseUrl, shot) {
  const card = page.locator(".settings-section", { has: page.getByRole("heading", { name: "Game files" }) });
  const stub = (changes) => page.evaluate((values) => Object.assign(window.__shellStub, values), changes);
  await card.getByText("/home/player/.local/share/com.quillmere.launcher/client").waitFor({ timeout: TIMEOUT_MS });
  await card.scrollIntoViewIfNeeded();
  await shot("gamefiles-16-game-folder");

  await stub({ moveRefusal: { reason: "not_empty", message: "Choose an empty folder.", path: "/home/player/Music" } });
  await card.getByRole("button", { name: "Change…" }).click();
  await card
    .getByRole("alert")
    .getByText("/home/player/Music already holds other files.")
    .waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-17-game-folder-refused");

  await stub({ moveRefusal: null, chosenFolder: "/mnt/games/quillmere" });
  await card.getByRole("button", { name: "Change…" }).click();
  await page.evaluate(
    () => window.__shellStub.stepMove() && window.__shellStub.stepMove() && window.__shellStub.stepMove(),
  );
  await card.getByRole("progressbar").waitFor({ timeout: TIMEOUT_MS });
  check(await card.getByRole("button", { name: "Uninstall" }).isDisabled(), "Uninstall should wait for the move");
  await shot("gamefiles-18-game-folder-moving");
  await page.evaluate(() => {
    while (window.__shellStub.stepMove());
  });
  await card.getByText("The game files are now in /mnt/games/quillmere.").waitFor({ timeout: TIMEOUT_MS });
  await card.getByText("/mnt/games/quillmere", { exact: true }).waitFor({ timeout: TIMEOUT_MS });

  await card.getByRole("button", { name: "Uninstall" }).click();
  const dialog = page.getByRole("dialog", { name: "Uninstall the game?" });
  await dialog.waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-19-uninstall-confirm");
  await dialog.getByRole("button", { name: "Uninstall" }).click();
  await card.getByText(/^The game was uninstalled and 12\.2 MB freed\./).waitFor({ timeout: TIMEOUT_MS });
  await shot("gamefiles-20-uninstalled");
  await page.goto(`${baseUrl}/home`);
  await page.getByRole("button", { name: /^Install/ }).waitFor({ timeout: TIMEOUT_MS });
}

await runScenario("gamefiles", {}, async ({ baseUrl, openBrowser }) => {
  const { context, page: plain, shot } = await openBrowser();
  await plainBrowser(plain, baseUrl, shot);
  await plain.close();

  // The same profile, so the shell's page starts with what the plain one left in storage.
  const shell = await context.newPage();
  await shell.addInitScript(installShellStub);
  await insideShell(shell, baseUrl, (fileName) => shot(fileName, shell));
});
