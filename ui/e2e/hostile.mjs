// End-to-end check of the page against a backend that lies, stalls and fails (hostileBackend.mjs), on a build of
// its own: a stored account record without its fields, a sign-in answered with one, news and checkout addresses
// that are not web pages, lists of broken records, a party that cannot be read, an invitation that fails, and a
// match result that never comes. At every step the page must show what went wrong and a way on, never a blank
// page, a simulated party member or an opened "javascript:" address. Screenshots go to e2e/output/hostile-*.png.
import { signIn, skipWelcomeTour } from "./account.mjs";
import { SAFE_NEWS_URL } from "./hostileBackend.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 30_000;
// The page gives up on a request after 20 s; the loading bar and the recap delay come on top.
const STALLED_FINISH_MS = 45_000;

const pathOf = (page) => new URL(page.url()).pathname;

await runScenario("hostile", { hostileBackend: true, settleMs: 400 }, async ({ baseUrl, hostile, openBrowser }) => {
  const { context, page, shot } = await openBrowser();

  // A sign-in stored by an older page, whose account record lacks its fields, and a backend that confirms it with
  // a record that lacks them too: the page starts signed out, and the broken record is gone for good.
  await page.goto(`${baseUrl}/login`);
  await page.evaluate(() => {
    localStorage.setItem("quillmere.auth.token", "tok_old");
    localStorage.setItem("quillmere.auth.user", JSON.stringify({ id: "usr_player", username: "Wayfarer" }));
  });
  await page.goto(`${baseUrl}/home`);
  await page.locator(".login-submit").waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/login", `a start without a usable account should land on /login, not ${page.url()}`);
  check(
    (await page.evaluate(() => localStorage.getItem("quillmere.auth.user"))) === null,
    "the stored account record without rank, currency or icons should be dropped",
  );

  // A sign-in answered with an account that has no currency is refused with a word, not a blank page.
  await page.getByLabel("Email").fill("someone@quillmere.test");
  await page.locator('input[type="password"]').first().fill("any-password");
  await page.locator(".login-submit").click();
  await page.locator(".login-error", { hasText: "Something went wrong." }).waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/login", "a refused sign-in should stay on the sign-in card");
  await shot("hostile-01-sign-in-refused");

  await page.getByLabel("Email").fill("");
  await signIn(page, { email: "player@quillmere.test" }, TIMEOUT_MS);
  await skipWelcomeTour(page, TIMEOUT_MS);

  // Only the news item with a web address is a link; the others are shown without one.
  await page.locator(".news-card").nth(2).waitFor({ timeout: TIMEOUT_MS });
  const links = await page
    .locator("a.news-card")
    .evaluateAll((cards) => cards.map((card) => card.getAttribute("href")));
  check(
    links.length === 1 && links[0] === SAFE_NEWS_URL,
    `only the https news item should be a link, not ${JSON.stringify(links)}`,
  );
  const unsafe = page.locator('[href^="javascript:"], [href^="file:"], [src^="javascript:"]');
  check((await unsafe.count()) === 0, "no address from the backend that is not a web page should reach the document");

  // The party cannot be read: the panel says so and offers to try again, and the player is alone in it.
  const party = page.locator(".party-panel");
  await party.locator(".party-load-error", { hasText: "Couldn't load your party." }).waitFor({ timeout: TIMEOUT_MS });
  check((await party.locator(".party-count").textContent()) === "1/3", "the player should be alone in the party");
  await shot("hostile-02-home");

  // An invitation goes to the backend, which refuses it: the refusal is shown, and nobody joins by simulation.
  await page
    .getByRole("navigation")
    .getByRole("link", { name: /Friends/ })
    .click();
  const mira = page.locator(".friends-row", { hasText: "MiraVale" });
  await mira.getByRole("button", { name: "Invite" }).click({ timeout: TIMEOUT_MS });
  await page.locator(".toast", { hasText: "Invitations are paused." }).waitFor({ timeout: TIMEOUT_MS });
  // Longer than a simulated join would take.
  await page.waitForTimeout(2000);
  check(
    !(await page.getByText("MiraVale joined your party.").isVisible()),
    "a refused invitation should never turn into a join",
  );
  check((await party.locator(".party-count").textContent()) === "1/3", "the party should still hold the player alone");
  await party.locator(".party-retry").click();
  await party.locator(".party-load-error").waitFor({ timeout: TIMEOUT_MS });
  await shot("hostile-03-invitation-refused");

  // A checkout address that is not a web page opens nothing and says the purchase failed.
  await page.getByRole("navigation").getByRole("link", { name: "Shop" }).click();
  await page.getByRole("button", { name: /Buy credits/ }).click({ timeout: TIMEOUT_MS });
  await page.locator(".crm-buy").first().click({ timeout: TIMEOUT_MS });
  await page.locator(".toast", { hasText: "Could not complete the purchase." }).waitFor({ timeout: TIMEOUT_MS });
  check(context.pages().length === 1, "no window should open for a javascript: checkout");
  await page.keyboard.press("Escape");

  // A match whose result never comes: match loading gives up, says so and returns to Play.
  await page.evaluate(() =>
    localStorage.setItem(
      "quillmere.queue.inMatch",
      JSON.stringify({ phase: "in_match", startedAt: Date.now(), mode: "normal" }),
    ),
  );
  await page.goto(`${baseUrl}/play`);
  await page.getByRole("button", { name: "Resume" }).click({ timeout: TIMEOUT_MS });
  await page.locator(".ml-root").waitFor({ timeout: TIMEOUT_MS });
  await page.getByText("Launching client…").waitFor({ timeout: TIMEOUT_MS });
  check(hostile.stalledCount() === 1, "the finish request should be held by the backend");
  await shot("hostile-04-match-loading-stalled");
  await page
    .locator(".toast", { hasText: "Match rewards skipped (backend not reachable)." })
    .waitFor({ timeout: STALLED_FINISH_MS });
  await page.locator(".play-root").waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/play", `a match without a result should end on /play, not ${page.url()}`);
  check(hostile.stalledCount() === 0, "the page should have cancelled the stalled finish request");
  await shot("hostile-05-back-on-play");
});
