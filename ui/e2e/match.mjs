// End-to-end check of the path from the Play screen to a finished match on the built page (run `npm run build`
// first), signed in on the mock: queue, timer ring, match-found scene, champion select, match loading, recap.
// Screenshots go to e2e/output/match-*.png, and each of those screens passes an accessibility audit. Exits with
// status 1 on the first failure.
import { signInAndSkipTour } from "./account.mjs";
import { createAudit } from "./axe.mjs";
import { check, runScenario } from "./runner.mjs";

// Generous: the flow runs on real timers (up to ten seconds for the simulated teammates alone) on a busy machine.
const TIMEOUT_MS = 60_000;

function pathOf(page) {
  return new URL(page.url()).pathname;
}

async function queueUntilFound(page, shot, audit) {
  await page.getByRole("navigation").getByRole("link", { name: "Play" }).click();
  await page.locator(".play-root").waitFor({ timeout: TIMEOUT_MS });
  await page.getByRole("tab", { name: "Normal 3v3" }).click();
  await shot("01-lobby");

  await page.getByRole("button", { name: "Find Match" }).click();
  const search = page.getByRole("dialog", { name: "Searching for match" });
  await search.locator(".play-ring").waitFor({ timeout: TIMEOUT_MS });
  // The ring's clock has moved at least once, so the picture shows a search under way.
  await search.locator(".play-ring-time", { hasText: /0:0[1-9]/ }).waitFor({ timeout: TIMEOUT_MS });
  check(
    (await search.locator(".play-ring-eta").textContent()) === "≈ 60s",
    "the ring should show the normal queue's 60 s estimate",
  );
  await shot("02-searching");
  await audit.screen(page, "queue");

  await page.getByRole("heading", { name: "Match found" }).waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/play", "the match-found scene should play on the Play screen");
  await search.waitFor({ state: "detached", timeout: TIMEOUT_MS });
  await shot("03-match-found");
}

async function pickAndLockIn(page, shot, audit) {
  await page.locator(".cs-root").waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/champion-select", `champion select should open on its own, not ${page.url()}`);
  const lockButton = page.locator(".cs-lock-btn");
  check((await lockButton.textContent()) === "Pick champion & spells", "the lock button should ask for a pick first");
  check(await lockButton.isDisabled(), "locking in should wait for a champion and two spells");

  const locked = page.locator(".cs-champ", { hasText: "Mazebreaker" });
  await locked.waitFor({ timeout: TIMEOUT_MS });
  check(await locked.isDisabled(), "a champion the player does not own should not be selectable");
  await page.locator(".cs-champ", { hasText: "Ivywarden" }).click();
  await page.locator(".cs-pick-name", { hasText: "Ivywarden" }).waitFor({ timeout: TIMEOUT_MS });

  await page.getByRole("button", { name: "+ Spell 1" }).click();
  const firstPicker = page.getByRole("dialog", { name: "Pick Summoner Spell 1" });
  await firstPicker.waitFor({ timeout: TIMEOUT_MS });
  await shot("04-spell-picker");
  await audit.screen(page, "spell picker");
  await firstPicker.getByRole("button", { name: /Blink/ }).click();
  await firstPicker.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  await page.getByRole("button", { name: "+ Spell 2" }).click();
  const secondPicker = page.getByRole("dialog", { name: "Pick Summoner Spell 2" });
  check(
    await secondPicker.getByRole("button", { name: /Blink/ }).isDisabled(),
    "the spell in the other slot should be disabled",
  );
  await secondPicker.getByRole("button", { name: /Mend/ }).click();
  await secondPicker.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  check(
    (await lockButton.textContent()) === "Lock In",
    "the lock button should offer to lock in once the pick is complete",
  );
  await shot("05-champion-select");
  await audit.screen(page, "champion select");
  await lockButton.click();
  await page.locator(".cs-slot.me.locked").waitFor({ timeout: TIMEOUT_MS });
}

async function loadMatch(page, shot, audit) {
  const loading = page.locator(".ml-root");
  await loading.waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/match-loading", `match loading should follow the full lock, not ${page.url()}`);
  await loading.locator(".ml-name", { hasText: "Ivywarden" }).waitFor({ timeout: TIMEOUT_MS });
  const spells = await loading.locator(".ml-spell").allInnerTexts();
  check(
    spells.length === 2 && spells[0].includes("Blink") && spells[1].includes("Mend"),
    `loading should list Blink and Mend, not ${spells}`,
  );
  // Before the picture: the screen gives way to the lobby within seconds.
  await audit.screen(page, "match loading");
  await shot("06-match-loading");

  // The mock cannot finish a match, so there is no result: the page says nothing and returns to the lobby.
  await page.locator(".play-root").waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/play", `without a result the match should end on /play, not ${page.url()}`);
  await page.getByRole("button", { name: "Find Match" }).waitFor({ timeout: TIMEOUT_MS });
  check(!(await page.locator(".toast-warning").isVisible()), "the mock's missing result should not raise a warning");
}

/** A finished match as the backend's finish-match operation returns it. */
function sampleResult() {
  const player = (userId, username, championId, [kills, deaths, assists], damageDealt, isMe = false) => ({
    userId,
    username,
    iconId: "pi_lozenge",
    championId,
    isMe,
    kda: { kills, deaths, assists },
    stats: {
      damageDealt,
      damageTaken: 12_000,
      healingDone: championId === "ch_ivywarden" ? 5_000 : 0,
      wallsBuilt: 6,
      objectivesSecured: 1,
      goldEarned: 250,
    },
  });
  return {
    id: "m_e2e",
    date: new Date().toISOString(),
    outcome: "win",
    mode: "normal",
    durationSec: 1320,
    championId: "ch_ivywarden",
    kda: { kills: 6, deaths: 1, assists: 9 },
    lpChange: 0,
    xpEarned: 180,
    goldEarned: 260,
    blueTeam: [
      player("usr_demo", "Wayfinder", "ch_ivywarden", [6, 1, 9], 17_500, true),
      player("usr_arclight", "ArcLight", "ch_mazebreaker", [4, 3, 5], 15_200),
      player("usr_barrowmaze", "BarrowMaze", "ch_ivywarden", [2, 2, 10], 9_800),
    ],
    redTeam: [
      player("usr_gatekeeper", "GateKeeper", "ch_mazebreaker", [3, 5, 2], 13_100),
      player("usr_labyrinthkid", "LabyrinthKid", "ch_ivywarden", [2, 4, 3], 10_400),
      player("usr_deadend", "DeadEnd", "ch_mazebreaker", [1, 3, 4], 8_700),
    ],
  };
}

/**
 * Opens the recap the way match loading does after a result: a new history entry whose router state carries it.
 * The browser router keeps that state under "usr" and follows the history on popstate.
 */
async function showRecap(page, shot, audit) {
  await page.evaluate((matchResult) => {
    const index = (window.history.state?.idx ?? 0) + 1;
    window.history.pushState({ usr: { matchResult }, key: "e2e-recap", idx: index }, "", "/match-recap");
    window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
  }, sampleResult());
  const recap = page.locator(".mrecap-root");
  await recap.locator(".mdm-outcome", { hasText: "Victory" }).waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/match-recap", `the recap should be on /match-recap, not ${page.url()}`);
  await recap.getByText("GateKeeper").waitFor({ timeout: TIMEOUT_MS });
  await shot("07-recap");
  await audit.screen(page, "recap");

  await recap.getByRole("button", { name: "Back to lobby" }).click();
  await page.locator(".play-root").waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/play", `Back to lobby should open /play, not ${page.url()}`);

  // Without a result there is nothing to show: the recap sends the player straight to the lobby.
  await page.goto(page.url().replace(/\/play$/, "/match-recap"));
  await page.locator(".play-root").waitFor({ timeout: TIMEOUT_MS });
  check(pathOf(page) === "/play", `a recap without a result should give way to /play, not ${page.url()}`);
}

await runScenario("match", { settleMs: 400 }, async ({ baseUrl, openBrowser }) => {
  const { page, shot } = await openBrowser();
  const matchShot = (name) => shot(`match-${name}`);
  const audit = createAudit("match");
  await signInAndSkipTour(page, baseUrl, { email: "match@quillmere.test" }, TIMEOUT_MS);
  await queueUntilFound(page, matchShot, audit);
  await pickAndLockIn(page, matchShot, audit);
  await loadMatch(page, matchShot, audit);
  await showRecap(page, matchShot, audit);
  audit.finish();
});
