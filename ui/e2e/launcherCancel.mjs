// End-to-end check of a cancelled installation in the launcher that players run, driven through WebDriver, against
// the reference server: the release names a proxy on loopback as its files' address, and the proxy drips them, so
// that the installation lasts long enough to be stopped. Ivy starts the installation, sees its speed and time left,
// cancels it half-way: within moments the panel offers the installation again (no error) with only what is left to
// fetch, nothing more is fetched and no installed version is recorded. She installs again: it completes and fetches
// little more than what the first run had not. Screenshots go to e2e/output/webkit-cancel-*.png. Exits with status 1
// on the first failure.
import { access, readFile } from "node:fs/promises";
import { createServer, request as httpRequest } from "node:http";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { registerNewPlayerDriven } from "./account.mjs";
import { onCleanUp } from "./cleanup.mjs";
import { clickWhenShown, shown, shownWithText } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 60_000;
const DEMO_SIZE_MIB = 48;
// Each file transfer gets 16 KiB every 25 ms, about 640 KiB/s: with a few transfers at once the release takes
// tens of seconds, and a slice is small enough that hardly anything is on its way when the patcher hangs up.
const DRIP_BYTES = 16 * 1024;
const DRIP_INTERVAL_MS = 25;
// The share of the release fetched before Cancel is pressed.
const CANCEL_AT = 0.3;
// From the click to the panel offering the installation again: the stop itself and one status request.
const CANCEL_SETTLES_MS = 3_000;
// The second run may fetch again what was on its way when the first stopped, and no more.
const REFETCH_ALLOWANCE = 1.1;

const HERO = ".home-hero .pb";
// The panel's offer once part of the release is kept: "Install Resume · 31.2 MB left", in whatever letter case the
// style shows it.
const RESUME_OFFER = /^Install Resume · ([\d.]+) (B|KB|MB|GB) left$/i;
const UNIT_BYTES = { B: 1, KB: 1024, MB: 1024 ** 2, GB: 1024 ** 3 };
const OFFERED = `${HERO}.pb-install, ${HERO}.pb-update`;

/** Sends a response's body on in slices, one every interval, counting what it has sent in `served`. */
async function drip(source, sink, served) {
  try {
    for await (const chunk of source) {
      for (let at = 0; at < chunk.length; at += DRIP_BYTES) {
        if (sink.destroyed) return;
        const slice = chunk.subarray(at, at + DRIP_BYTES);
        served.bytes += slice.length;
        sink.write(slice);
        await sleep(DRIP_INTERVAL_MS);
      }
    }
    sink.end();
  } catch {
    sink.destroy();
  }
}

/**
 * A proxy on loopback that passes everything on to the server `forwardTo(url)` names, unchanged, except that the
 * release's files and chunks are dripped; `served.bytes` counts the bytes of those sent so far. It listens before
 * the server starts, since the server's release must name its address.
 */
async function startDrippingProxy() {
  let target;
  const served = { bytes: 0 };
  const server = createServer((request, response) => {
    const upstream = httpRequest(
      {
        host: target.hostname,
        port: target.port,
        method: request.method,
        path: request.url,
        headers: { ...request.headers, host: target.host },
      },
      (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        const isReleaseFile = /^\/client\/(files|chunks)\//.test(request.url);
        if (isReleaseFile) void drip(answer, response, served);
        else answer.pipe(response);
      },
    );
    upstream.on("error", () => response.destroy());
    // A patcher that hangs up stops the transfer behind it too.
    response.on("close", () => upstream.destroy());
    request.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  onCleanUp(
    () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  );
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    served,
    forwardTo: (url) => {
      target = new URL(url);
    },
  };
}

/** Records in the page every progress event the patcher sends. */
async function recordProgress(driver) {
  await driver.executeScript(() => {
    window.__progress = [];
    window.__QUILLMERE__.listen("patcher:progress", (event) => window.__progress.push(event));
  });
}

/** Waits until the patcher reports at least `share` of the release fetched; resolves with the last event. */
async function progressReaches(driver, share) {
  return driver.wait(
    async () => {
      const last = await driver.executeScript(() => window.__progress.at(-1) ?? null);
      return last && last.overall_total > 0 && last.overall_downloaded >= last.overall_total * share ? last : null;
    },
    TIMEOUT_MS,
    `the installation never reached ${share * 100}%`,
  );
}

async function installAndCancel(driver, shot, { proxy, dataHome }) {
  await shownWithText(driver, OFFERED, /^(Install|Update) /, TIMEOUT_MS);
  await recordProgress(driver);
  await clickWhenShown(driver, OFFERED, undefined, TIMEOUT_MS);
  await shownWithText(driver, `${HERO}.pb-installing .pb-speed`, /^\d+([.,]\d+)? [KM]B\/s · .+ left$/, TIMEOUT_MS);
  const reached = await progressReaches(driver, CANCEL_AT);
  await shot("webkit-cancel-01-installing");

  const clicked = Date.now();
  await clickWhenShown(driver, `${HERO}.pb-installing .pb-cancel`, "Cancel", TIMEOUT_MS);
  const offer = await shownWithText(driver, OFFERED, RESUME_OFFER, CANCEL_SETTLES_MS);
  const settledMs = Date.now() - clicked;
  const [, amount, unit] = (await offer.getProperty("innerText")).replace(/\s+/g, " ").trim().match(RESUME_OFFER);
  const offeredBytes = Number(amount) * UNIT_BYTES[unit.toUpperCase()];
  check(
    offeredBytes < reached.overall_total,
    `after the cancel the panel should offer what is left, not ${amount} ${unit} of ${reached.overall_total} bytes`,
  );
  check(
    (await driver.findElements(By.css(`${HERO}.pb-error`))).length === 0,
    "a cancelled installation should not read as a failure",
  );
  await shot("webkit-cancel-02-cancelled");

  // Whatever was on its way has arrived by now; after that, nothing more may be fetched.
  await sleep(1_000);
  const servedAfterCancel = proxy.served.bytes;
  await sleep(2_000);
  check(
    proxy.served.bytes === servedAfterCancel,
    `the patcher went on fetching after the cancel: ${proxy.served.bytes - servedAfterCancel} bytes more`,
  );
  const stateFile = join(dataHome, "com.quillmere.launcher", "install.json");
  check(
    await access(stateFile).then(
      () => false,
      () => true,
    ),
    "a cancelled installation should record no installed version",
  );
  console.log(
    `cancelled at ${reached.overall_downloaded} of ${reached.overall_total} bytes; ` +
      `the panel offered the ${amount} ${unit} left again after ${settledMs} ms`,
  );
  return { releaseBytes: reached.overall_total, servedBeforeResume: proxy.served.bytes };
}

async function resume(driver, shot, { proxy, dataHome }, { releaseBytes, servedBeforeResume }) {
  await clickWhenShown(driver, OFFERED, undefined, TIMEOUT_MS);
  await shown(driver, `${HERO}.pb-installing`, TIMEOUT_MS);
  await shownWithText(driver, `${HERO}.pb-play`, "Play", TIMEOUT_MS * 2);
  await shot("webkit-cancel-03-installed");

  const fetchedOnResume = proxy.served.bytes - servedBeforeResume;
  const missing = releaseBytes - servedBeforeResume;
  console.log(`the second run fetched ${fetchedOnResume} bytes of the ${missing} the first had not`);
  check(
    fetchedOnResume <= missing * REFETCH_ALLOWANCE,
    `the second run fetched ${fetchedOnResume} bytes, more than ${REFETCH_ALLOWANCE}× the ${missing} missing`,
  );
  const state = JSON.parse(await readFile(join(dataHome, "com.quillmere.launcher", "install.json"), "utf8"));
  check(
    typeof state.version === "string" && state.version.length > 0,
    `no installed version: ${JSON.stringify(state)}`,
  );
}

// Only the release's files go through the proxy: the page and the patcher's manifest request reach the server
// directly.
const proxy = await startDrippingProxy();
await runScenario(
  "webkit-cancel",
  { referenceServer: true, launcher: true, demoSizeMiB: DEMO_SIZE_MIB, releaseUrl: proxy.url },
  async ({ apiBaseUrl, openLauncher }) => {
    proxy.forwardTo(apiBaseUrl);
    const { driver, shot, dataHome } = await openLauncher("ivy");
    await registerNewPlayerDriven(
      driver,
      { email: "ivy@quillmere.test", username: "Ivy", password: "maze-runner-7" },
      TIMEOUT_MS,
    );

    const firstRun = await installAndCancel(driver, shot, { proxy, dataHome });
    await resume(driver, shot, { proxy, dataHome }, firstRun);
  },
);
