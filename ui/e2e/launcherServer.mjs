// End-to-end check of the launcher that players run, driven through WebDriver, against the reference server it
// was built for: Ivy registers through the form; the game-files panel asks the real patcher for the status,
// installs the demo release through the bridge with live progress, and Play opens the Play screen; Bram, who
// acts through the backend's API alone, sends her a friend request, which reaches her bell by push; she accepts
// it and signs out. Screenshots go to e2e/output/webkit-realserver-*.png. Exits with status 1 on the first failure.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { registerNewPlayerDriven, registerThroughApi } from "./account.mjs";
import { clickWhenShown, pathname, shown, shownWithText } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 60_000;
// Large enough that an installation sends many progress events and lasts long enough to be seen.
const DEMO_SIZE_MIB = 48;

async function installGame(driver, shot, { stopServer, resumeServer, dataHome }) {
  const button = ".home-hero .pb";
  await shownWithText(driver, `${button}.pb-install`, /^Install \d+(\.\d)? MB$/, TIMEOUT_MS);
  await shot("webkit-realserver-02-install");

  // What the page is told and what the panel shows, recorded as it happens.
  await driver.executeScript(() => {
    window.__install = { progress: [], faces: [] };
    window.__QUILLMERE__.listen("patcher:progress", (event) => window.__install.progress.push(event));
    const hero = document.querySelector(".home-hero");
    new MutationObserver(() => {
      const face = hero.querySelector(".pb-installing");
      if (face && window.__install.faces.at(-1) !== face.textContent) window.__install.faces.push(face.textContent);
    }).observe(hero, { subtree: true, childList: true, characterData: true });
  });
  await clickWhenShown(driver, button, undefined, TIMEOUT_MS);
  // Held still in the middle of the download: the server is frozen as soon as the panel shows the progress, and
  // while the panel is photographed.
  await driver.executeAsyncScript((done) => {
    const showing = () => document.querySelector(".home-hero .pb-installing") && (done(), true);
    if (!showing())
      new MutationObserver((_, observer) => showing() && observer.disconnect()).observe(document.body, {
        subtree: true,
        childList: true,
      });
  });
  stopServer();
  try {
    await driver.sleep(300);
    await shot("webkit-realserver-03-installing");
  } finally {
    resumeServer();
  }

  await shownWithText(driver, `${button}.pb-play`, "Play", TIMEOUT_MS);
  const { progress, faces } = await driver.executeScript(() => window.__install);
  check(
    progress.length >= 2,
    `the installation should report its progress piece by piece, not ${progress.length} times`,
  );
  for (const [index, event] of progress.entries()) {
    check(
      index === 0 || event.overall_downloaded >= progress[index - 1].overall_downloaded,
      "the progress went backwards",
    );
  }
  const last = progress.at(-1);
  check(
    last.overall_downloaded === last.overall_total && last.overall_total > DEMO_SIZE_MIB * 1024 * 1024 * 0.9,
    `the installation ended at ${last.overall_downloaded} of ${last.overall_total} bytes`,
  );
  check(
    faces.some((face) => /^Installing — \d+%/.test(face)),
    `the panel never showed the progress: ${faces.join(" | ")}`,
  );
  check(new Set(faces).size >= 2, `the panel's progress did not move: ${faces.join(" | ")}`);
  const state = JSON.parse(await readFile(join(dataHome, "com.quillmere.launcher", "install.json"), "utf8"));
  check(
    typeof state.version === "string" && state.version.length > 0,
    `the installed version should be recorded: ${JSON.stringify(state)}`,
  );
  await shot("webkit-realserver-04-installed");

  await clickWhenShown(driver, `${button}.pb-play`, "Play", TIMEOUT_MS);
  await shown(driver, ".play-root", TIMEOUT_MS);
  check((await pathname(driver)) === "/play", `Play should open /play, not ${await pathname(driver)}`);
  await driver.sleep(400);
  await shot("webkit-realserver-05-play");
}

async function befriendedByBram(driver, shot, apiBaseUrl) {
  const ivyId = await driver.executeScript(() => JSON.parse(localStorage.getItem("quillmere.auth.user")).id);
  const bram = await registerThroughApi(apiBaseUrl, {
    email: "bram@quillmere.test",
    username: "Bram",
    password: "maze-runner-7",
  });
  // Sent only once Ivy's push channel is open, so that her bell can learn of the request by push alone.
  await driver.wait(
    async () => (await bram.call("GET", `/players/${encodeURIComponent(ivyId)}`)).status === "online",
    TIMEOUT_MS,
    "Ivy never came online",
  );
  await bram.call("POST", "/friends/requests", { username: "Ivy" });

  await clickWhenShown(driver, ".nb-button.unread", undefined, TIMEOUT_MS);
  await shownWithText(driver, ".nb-item .nb-message", "Bram wants to be friends.", TIMEOUT_MS);
  // Read in one step in the page, so that a re-render of the list in between cannot leave a stale element.
  const titleText = await driver.executeScript(() => {
    const message = [...document.querySelectorAll(".nb-item .nb-message")].find(
      (element) => element.textContent === "Bram wants to be friends.",
    );
    return message?.closest("li")?.querySelector(".nb-item-title")?.innerText;
  });
  check(titleText === "Friend request", `the bell's entry should be a friend request, not ${titleText}`);
  await shot("webkit-realserver-06-bell");
  await clickWhenShown(driver, ".nb-button", undefined, TIMEOUT_MS);

  await clickWhenShown(driver, ".shell-nav-label", "Friends", TIMEOUT_MS);
  await shownWithText(driver, ".friends-section", /Incoming Requests — 1[\s\S]*Bram/, TIMEOUT_MS);
  // Found afresh if the list re-renders in between (the request came by push, and the list is read again as the
  // screen opens): only an incoming request has an Accept button.
  await clickWhenShown(driver, ".friends-section button", "Accept", TIMEOUT_MS);
  await shownWithText(driver, ".toast-success", /You are now friends with Bram\./, TIMEOUT_MS);
  await shownWithText(driver, ".friends-row .friends-name", "Bram", TIMEOUT_MS);
  const bramsFriends = await bram.call("GET", "/friends");
  check(
    bramsFriends.length === 1 && bramsFriends[0].id === ivyId,
    `Bram's friends should be Ivy: ${JSON.stringify(bramsFriends)}`,
  );
  await shot("webkit-realserver-07-friends");
}

await runScenario(
  "webkit-realserver",
  { referenceServer: true, launcher: true, demoSizeMiB: DEMO_SIZE_MIB },
  async ({ apiBaseUrl, openLauncher, stopServer, resumeServer }) => {
    const { driver, shot, dataHome } = await openLauncher("ivy");
    await registerNewPlayerDriven(
      driver,
      { email: "ivy@quillmere.test", username: "Ivy", password: "maze-runner-7" },
      TIMEOUT_MS,
    );
    await shown(driver, '[title="Connected as Ivy"]', TIMEOUT_MS);
    await shot("webkit-realserver-01-home");

    await installGame(driver, shot, { stopServer, resumeServer, dataHome });
    await befriendedByBram(driver, shot, apiBaseUrl);

    await clickWhenShown(driver, ".shell-logout", "Sign out", TIMEOUT_MS);
    await shown(driver, ".login-card", TIMEOUT_MS);
    check(
      (await driver.executeScript('return localStorage.getItem("quillmere.auth.token")')) === null,
      "signing out should forget the token",
    );
    await shot("webkit-realserver-08-signed-out");
  },
);
