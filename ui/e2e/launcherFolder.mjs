// End-to-end check of where the game lives, in the launcher that players run, driven through WebDriver against the
// reference server it was built for: Ivy installs the demo release, moves it in Settings → Game files to a folder
// that the chooser answers with (a build for these runs takes it from QUILLMERE_TEST_CHOSEN_FOLDER instead of
// asking a person), finds every file there unchanged and the game still installed, then uninstalls it and finds
// nothing of it left. Screenshots go to e2e/output/webkit-folder-*.png. Exits with status 1 on the first failure.
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { registerNewPlayerDriven } from "./account.mjs";
import { onCleanUp } from "./cleanup.mjs";
import { clickWhenShown, shown, shownWithText } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 60_000;
const DEMO_SIZE_MIB = 4;

/** Every file under `root` with its digest, by path relative to it; empty when `root` does not exist. */
async function digests(root) {
  const entries = await readdir(root, { recursive: true, withFileTypes: true }).catch(() => []);
  const files = {};
  for (const entry of entries.filter((entry) => entry.isFile())) {
    const path = join(entry.parentPath, entry.name);
    files[relative(root, path)] = createHash("sha256")
      .update(await readFile(path))
      .digest("hex");
  }
  return files;
}

const exists = (path) =>
  readdir(path).then(
    () => true,
    () => false,
  );

/** What `patcher_status` answers now, straight from the bridge. */
const statusKind = (driver) =>
  driver.executeAsyncScript((done) =>
    window.__QUILLMERE__.invoke("patcher_status").then(
      (status) => done(status.state.kind),
      (failure) => done(`failed: ${failure}`),
    ),
  );

async function openGameFiles(driver) {
  await clickWhenShown(driver, ".shell-nav-label", "Settings", TIMEOUT_MS);
  await shownWithText(driver, ".settings-section-title", "Game files", TIMEOUT_MS);
}

async function installDemo(driver, shot) {
  const button = ".home-hero .pb";
  await clickWhenShown(driver, `${button}.pb-install`, /^Install /, TIMEOUT_MS);
  await shownWithText(driver, `${button}.pb-play`, "Play", TIMEOUT_MS);
  await shot("webkit-folder-01-installed");
}

async function moveGame(driver, shot, { previous, chosen }) {
  const before = await digests(previous);
  check(Object.keys(before).length > 0, `the demo release should be installed in ${previous}`);

  await openGameFiles(driver);
  await shownWithText(driver, ".settings-folder-path", previous, TIMEOUT_MS);
  await shot("webkit-folder-02-default-folder");
  await clickWhenShown(driver, ".settings-folder-actions button", "Change…", TIMEOUT_MS);
  await shownWithText(driver, ".settings-folder-note", `The game files are now in ${chosen}.`, TIMEOUT_MS);
  await shownWithText(driver, ".settings-folder-path", chosen, TIMEOUT_MS);
  await shot("webkit-folder-03-moved");

  const after = await digests(chosen);
  for (const [path, digest] of Object.entries(before)) {
    check(after[path] === digest, `${path} should have landed unchanged in ${chosen}`);
  }
  const leftBehind = Object.keys(await digests(previous));
  check(leftBehind.length === 0, `the previous folder should be empty or gone, not hold ${leftBehind.join(", ")}`);
  const kind = await statusKind(driver);
  check(kind === "installed", `the moved game should read as installed, not ${kind}`);

  await clickWhenShown(driver, ".shell-nav-label", "Home", TIMEOUT_MS);
  await shownWithText(driver, ".home-hero .pb.pb-play", "Play", TIMEOUT_MS);
}

async function uninstallGame(driver, shot, { chosen, stateFile }) {
  await openGameFiles(driver);
  await clickWhenShown(driver, ".settings-folder-actions button", "Uninstall", TIMEOUT_MS);
  await shownWithText(driver, ".mdl-modal .mdl-title", "Uninstall the game?", TIMEOUT_MS);
  await shot("webkit-folder-04-uninstall-confirm");
  await clickWhenShown(driver, ".mdl-modal .mdl-btn-danger", "Uninstall", TIMEOUT_MS);
  await shownWithText(driver, ".settings-folder-note", /^The game was uninstalled and /, TIMEOUT_MS);
  await shot("webkit-folder-05-uninstalled");

  check(!(await exists(chosen)), `nothing of the game should be left in ${chosen}`);
  check(
    await readFile(stateFile).then(
      () => false,
      () => true,
    ),
    `the state file ${stateFile} should be gone`,
  );
  const kind = await statusKind(driver);
  check(kind === "notInstalled", `the status after an uninstall should read notInstalled, not ${kind}`);
  await clickWhenShown(driver, ".shell-nav-label", "Home", TIMEOUT_MS);
  await shown(driver, ".home-hero .pb.pb-install", TIMEOUT_MS);
}

await runScenario(
  "webkit-folder",
  { referenceServer: true, launcher: true, demoSizeMiB: DEMO_SIZE_MIB },
  async ({ openLauncher }) => {
    // A name with a blank and a non-ASCII letter, which every layer between the chooser and the disk must carry.
    const games = await mkdtemp(join(tmpdir(), "quillmere-games-"));
    onCleanUp(() => rm(games, { recursive: true, force: true }));
    const chosen = join(games, "Spiele Ä");
    await mkdir(chosen);

    const { driver, shot, dataHome } = await openLauncher("ivy", { env: { QUILLMERE_TEST_CHOSEN_FOLDER: chosen } });
    await registerNewPlayerDriven(
      driver,
      { email: "ivy@quillmere.test", username: "Ivy", password: "maze-runner-7" },
      TIMEOUT_MS,
    );
    await shown(driver, '[title="Connected as Ivy"]', TIMEOUT_MS);

    const appData = join(dataHome, "com.quillmere.launcher");
    await installDemo(driver, shot);
    await moveGame(driver, shot, { previous: join(appData, "client"), chosen });
    const settings = JSON.parse(
      await readFile(join(dirname(dataHome), "config", "com.quillmere.launcher", "settings.json"), "utf8"),
    );
    check(settings.install_folder === chosen, `the settings file should record ${chosen}: ${JSON.stringify(settings)}`);
    await uninstallGame(driver, shot, { chosen, stateFile: join(appData, "install.json") });
  },
);
