// The runner's own behaviour: how a run ends and what it reports, and that it leaves nothing running or lying
// around whether it passes, fails or is stopped. Each case runs a small scenario in a child process, as the scripts
// run, with its temporary files and screenshots in a folder of its own. The mock cases need ui/dist built.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { uiRoot } from "./paths.mjs";

// Limits that keep a hung probe from holding up the suite, not goals: a case against the reference server builds
// the page first, and the machine may be busy.
const MOCK_CASE = { timeout: 60_000 };
const REFERENCE_CASE = { timeout: 180_000 };
// A case with the launcher may build it first.
const LAUNCHER_CASE = { timeout: 1_200_000 };

// A case that failed may have left its probe, or the browsers or server the probe started, running: they go with
// the probe's folder.
const probes = [];
after(() => {
  for (const probe of probes) {
    if (probe.exitCode === undefined) probe.child.kill("SIGKILL");
    for (const { pid } of processesMentioning(probe.root)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // It ended meanwhile.
      }
    }
    rmSync(probe.root, { recursive: true, force: true });
  }
});

/**
 * Starts a script that runs `scenarioBody` as the scenario "probe" with the runner's `options`. The body sees the
 * scenario's arguments and the runner's `check`.
 */
function startProbe(options, scenarioBody) {
  const root = mkdtempSync(join(tmpdir(), "quillmere-runner-test-"));
  mkdirSync(join(root, "tmp"));
  const source = `
    import { check, runScenario } from ${JSON.stringify(new URL("./runner.mjs", import.meta.url).href)};
    await runScenario("probe", ${JSON.stringify(options)}, async ({ baseUrl, apiBaseUrl, openBrowser, openLauncher }) => {
      ${scenarioBody}
    });`;
  const child = spawn(process.execPath, ["--input-type=module", "-e", source], {
    cwd: uiRoot,
    env: { ...process.env, TMPDIR: join(root, "tmp"), E2E_OUTPUT_DIR: join(root, "output") },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const probe = { root, child, stdout: "", stderr: "", exitCode: undefined };
  child.stdout.setEncoding("utf8").on("data", (chunk) => (probe.stdout += chunk));
  child.stderr.setEncoding("utf8").on("data", (chunk) => (probe.stderr += chunk));
  probe.exited = new Promise((resolve) =>
    child.once("close", (code, signal) => resolve((probe.exitCode = code ?? signal))),
  );
  probe.screenshot = (fileName) => join(root, "output", `${fileName}.png`);
  probes.push(probe);
  return probe;
}

/** Waits for a line the probe prints with `console.log`, or for it to stop trying. */
async function waitForPrinted(probe, pattern) {
  for (;;) {
    const found = pattern.exec(probe.stdout);
    if (found) return found;
    assert.equal(
      probe.exitCode,
      undefined,
      `the probe exited before printing ${pattern}:\n${probe.stdout}${probe.stderr}`,
    );
    await sleep(100);
  }
}

function processesMentioning(text) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const commandLine = readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " ");
      if (commandLine.includes(text)) found.push({ pid: Number(pid), commandLine });
    } catch {
      // The process ended while the list was read.
    }
  }
  return found;
}

/**
 * Nothing the probe started outlives it: no process names its folder (the browsers' profiles, the demo server's
 * data and the page build all live there) and its temporary files are gone, but for the compile cache that tsx
 * keeps there on purpose. A process group stopped on the way out may take a moment to go.
 */
async function assertLeftNothing(probe) {
  const deadline = Date.now() + 15_000;
  while (processesMentioning(probe.root).length > 0 && Date.now() < deadline) await sleep(200);
  assert.deepEqual(
    processesMentioning(probe.root).map(({ commandLine }) => commandLine),
    [],
  );
  const leftOver = readdirSync(join(probe.root, "tmp")).filter((name) => !name.startsWith("tsx-"));
  assert.deepEqual(leftOver, []);
}

/** Processes whose environment names `text`: whatever the probe started inherits its temporary folder there. */
function processesInheriting(text) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/environ`, "utf8").includes(text)) {
        found.push(readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " "));
      }
    } catch {
      // The process ended while the list was read.
    }
  }
  return found;
}

async function assertRefused(url) {
  await assert.rejects(fetch(url), (error) => error.cause?.code === "ECONNREFUSED");
}

test("a scenario that passes exits 0 and keeps its screenshots", MOCK_CASE, async () => {
  const probe = startProbe(
    {},
    `
    const { page, shot } = await openBrowser();
    await page.goto(baseUrl);
    await page.locator(".login-card").waitFor();
    await shot("probe-sign-in");
    console.log("page at " + baseUrl);
  `,
  );
  assert.equal(await probe.exited, 0, probe.stderr);
  assert.match(probe.stdout, /probe e2e passed/);
  assert.ok(existsSync(probe.screenshot("probe-sign-in")));
  await assertLeftNothing(probe);
  await assertRefused((await waitForPrinted(probe, /page at (\S+)/))[1]);
});

test("a failing check exits 1 with its message, screenshots the page and closes the browser", MOCK_CASE, async () => {
  const probe = startProbe(
    {},
    `
    const { page } = await openBrowser();
    await page.goto(baseUrl);
    check(false, "the gate should be open");
  `,
  );
  assert.equal(await probe.exited, 1);
  assert.match(probe.stderr, /^probe e2e failed: the gate should be open$/m);
  assert.ok(existsSync(probe.screenshot("probe-failure")));
  await assertLeftNothing(probe);
});

test("an error thrown in a page fails a run whose steps all passed, naming the browser", MOCK_CASE, async () => {
  const probe = startProbe(
    {},
    `
    const { page } = await openBrowser("ivy");
    await page.goto(baseUrl);
    await page.evaluate(() => setTimeout(() => { throw new Error("lost in the maze"); }));
    await page.waitForTimeout(500);
  `,
  );
  assert.equal(await probe.exited, 1);
  assert.match(probe.stderr, /probe e2e failed: ivy's page threw: lost in the maze/);
  assert.ok(existsSync(probe.screenshot("probe-failure-ivy")));
  await assertLeftNothing(probe);
});

test("the page runs under its policy, and what the policy refuses fails the run", MOCK_CASE, async () => {
  const probe = startProbe(
    {},
    `
    const { page } = await openBrowser("ivy");
    const response = await page.goto(baseUrl + "/some/route");
    console.log("policy " + response.headers()["content-security-policy"]);
    await page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.injected = true;";
      document.head.append(script);
    });
    check(!(await page.evaluate(() => window.injected)), "an inline script ran");
  `,
  );
  assert.equal(await probe.exited, 1);
  const policy = readFileSync(join(uiRoot, "dist", "content-security-policy.txt"), "utf8");
  assert.equal((await waitForPrinted(probe, /^policy (.*)$/m))[1], policy);
  assert.match(probe.stderr, /probe e2e failed: ivy's page broke its policy: .*inline script/);
  await assertLeftNothing(probe);
});

test(
  "a failing run against the reference server screenshots every browser and stops the server",
  REFERENCE_CASE,
  async () => {
    const probe = startProbe(
      { referenceServer: true },
      `
    const ivy = await openBrowser("ivy");
    const bram = await openBrowser("bram");
    await ivy.page.goto(baseUrl);
    await bram.page.goto(baseUrl);
    console.log("api at " + apiBaseUrl);
    check((await fetch(apiBaseUrl + "/me")).status === 401, "the demo server should turn away a guest");
    check(false, "Bram should see Ivy online");
  `,
    );
    assert.equal(await probe.exited, 1);
    assert.match(probe.stderr, /^probe e2e failed: Bram should see Ivy online$/m);
    assert.ok(existsSync(probe.screenshot("probe-failure-ivy")));
    assert.ok(existsSync(probe.screenshot("probe-failure-bram")));
    await assertLeftNothing(probe);
    await assertRefused((await waitForPrinted(probe, /api at (\S+)/))[1]);
  },
);

for (const signal of ["SIGINT", "SIGTERM"]) {
  test(
    `a run stopped midway by ${signal} stops the reference server and the browsers too`,
    REFERENCE_CASE,
    async () => {
      const probe = startProbe(
        { referenceServer: true },
        `
      const { page } = await openBrowser();
      await page.goto(baseUrl);
      console.log("api at " + apiBaseUrl);
      await new Promise(() => {});
    `,
      );
      const [, apiBaseUrl] = await waitForPrinted(probe, /api at (\S+)/);
      probe.child.kill(signal);
      assert.notEqual(await probe.exited, 0);
      await assertLeftNothing(probe);
      await assertRefused(apiBaseUrl);
    },
  );
}

test(
  "a failing run in the launcher screenshots it and stops the launcher, its driver and its display",
  LAUNCHER_CASE,
  async () => {
    const probe = startProbe(
      { launcher: true },
      `
    const { driver } = await openLauncher("ivy");
    await driver.wait(async () => (await driver.findElements({ css: ".login-card" })).length > 0, 30_000);
    console.log("launcher at " + (await driver.getCurrentUrl()));
    check(false, "Ivy should be signed in");
  `,
    );
    assert.equal(await probe.exited, 1, probe.stderr);
    assert.match(probe.stdout, /^launcher at quillmere:\/\/localhost\/login$/m);
    assert.match(probe.stderr, /^probe e2e failed: Ivy should be signed in$/m);
    assert.ok(existsSync(probe.screenshot("probe-failure-ivy")));
    await assertLeftNothing(probe);
    const deadline = Date.now() + 15_000;
    while (processesInheriting(probe.root).length > 0 && Date.now() < deadline) await sleep(200);
    assert.deepEqual(processesInheriting(probe.root), []);
  },
);
