// End-to-end check of the page against the reference server: two players register through the form, become
// friends, chat and form a party. The friends, chat and party screens do not exist yet, so those actions go
// through the backend's HTTP API from inside each player's page; what a player sees of them arrives by push in
// the notification bell. Starts the demo server and a build of the page on loopback, and stops both on every
// exit. Screenshots go to e2e/output/realserver-*.png. Exits with status 1 on the first failure.
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { mkdir, mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./browser.mjs";
import { serveDirectory } from "./staticServer.mjs";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const serverRoot = join(uiRoot, "..", "server");
const outputDir = join(uiRoot, "e2e", "output");
// Generous: the machine running this may be busy, and nothing here measures speed.
const TIMEOUT_MS = 60_000;

function check(condition, message) {
  if (!condition) throw new Error(message);
}

/** Waits until `read()` answers something truthy and returns it; polls, since the answer comes from elsewhere. */
async function waitFor(read, what) {
  const deadline = Date.now() + TIMEOUT_MS;
  for (;;) {
    const value = await read();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Everything started is stopped in reverse order, whether the run passes, fails or is interrupted. An interruption
// and the run's own end share one pass, so that neither exits while the other is still stopping something.
const cleanups = [];
let cleaning = null;
function cleanUp() {
  cleaning ??= (async () => {
    while (cleanups.length > 0) await cleanups.pop()().catch((error) => console.error(`cleanup: ${error.message}`));
  })();
  return cleaning;
}
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => void cleanUp().then(() => process.exit(1)));
}

// The work folder goes on the way out, and so does any process group that is still running: Playwright answers an
// interruption by closing its browsers and exiting, possibly before the clean-up is through.
const runningGroups = new Set();
let workDir = null;
process.on("exit", () => {
  for (const pid of runningGroups) {
    try {
      process.kill(-pid, "SIGTERM");
    } catch {}
  }
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

/**
 * Starts a command in its own process group, so that stopping it also stops what npm or npx start below it, and
 * so that nothing but this script stops it. It is stopped at clean-up from the moment it exists.
 */
function startProcess(command, args, options = {}) {
  const child = spawn(command, args, { ...options, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.setEncoding("utf8").on("data", (chunk) => (output += chunk));
  child.stderr.setEncoding("utf8").on("data", (chunk) => (output += chunk));
  runningGroups.add(child.pid);
  const exited = new Promise((resolve, reject) => {
    child.once("close", (code, signal) => {
      runningGroups.delete(child.pid);
      resolve(code ?? signal);
    });
    child.once("error", reject);
  });
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      return;
    }
    const killer = setTimeout(() => {
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {}
    }, 10_000);
    await exited;
    clearTimeout(killer);
  };
  cleanups.push(stop);
  return { child, exited, output: () => output };
}

/** Resolves with the demo server's base URL once it says it is listening; it picks a free port itself (--port 0). */
async function startDemoServer(dataDir, pageOrigin) {
  const demo = startProcess("npm", [
    "--prefix", serverRoot, "run", "demo", "--",
    "--port", "0", "--data", dataDir, "--demo-size", "1", "--allow-origin", pageOrigin,
  ]);
  return new Promise((resolve, reject) => {
    const lookForAddress = () => {
      const ready = /Quillmere demo on (http:\/\/127\.0\.0\.1:\d+)/.exec(demo.output());
      if (ready) resolve(ready[1]);
    };
    demo.child.stdout.on("data", lookForAddress);
    demo.child.stderr.on("data", lookForAddress);
    demo.exited.then(
      (code) => reject(new Error(`the demo server stopped (${code}) before it was ready:\n${demo.output()}`)),
      reject,
    );
  });
}

async function buildPage(outDir, apiBaseUrl) {
  const build = startProcess("npx", ["vite", "build", "--outDir", outDir], {
    cwd: uiRoot,
    env: { ...process.env, API_BASE_URL: apiBaseUrl },
  });
  const code = await build.exited;
  check(code === 0, `the page build failed (${code}):\n${build.output()}`);
}

/** One browser per player: separate profiles, so separate storage and sessions. */
async function openPlayer(name, apiBaseUrl) {
  const browser = await launchChromium();
  // The page also polls for news every so often; without those polls, what reaches the bell came by push.
  await browser.context.addInitScript(() => {
    const setIntervalAsPageWould = window.setInterval;
    window.setInterval = (handler, delay, ...args) => (delay >= 10_000 ? 0 : setIntervalAsPageWould(handler, delay, ...args));
  });
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const player = { name, browser, page, errors: [], pushed: [] };
  page.on("pageerror", (error) => player.errors.push(error.message));
  page.on("websocket", (socket) =>
    socket.on("framereceived", ({ payload }) => {
      try {
        player.pushed.push(JSON.parse(String(payload)));
      } catch {}
    }),
  );
  /** Calls the backend from inside the page, with the session the page stored; fails unless it succeeds. */
  player.api = async (method, path, body) => {
    const answer = await page.evaluate(
      async ({ url, method, body }) => {
        const headers = { Authorization: `Bearer ${localStorage.getItem("quillmere.auth.token")}` };
        if (body !== undefined) headers["Content-Type"] = "application/json";
        const response = await fetch(url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
        const text = await response.text();
        return { status: response.status, text };
      },
      { url: apiBaseUrl + path, method, body },
    );
    check(answer.status >= 200 && answer.status < 300, `${name}: ${method} ${path} answered ${answer.status} ${answer.text}`);
    return answer.text ? JSON.parse(answer.text) : undefined;
  };
  player.waitForPush = (type) => waitFor(() => player.pushed.some((event) => event.type === type), `${name} to be pushed "${type}"`);
  player.shot = (label) => page.screenshot({ path: join(outputDir, `realserver-${label}.png`) });
  return player;
}

async function register(player, pageUrl, email) {
  const { page } = player;
  await page.goto(`${pageUrl}/`);
  await page.locator(".login-card").waitFor({ timeout: TIMEOUT_MS });
  await page.getByRole("tab", { name: "Create account" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Username").fill(player.name);
  await page.getByLabel("Password", { exact: true }).fill("maze-runner-7");
  await page.getByLabel("Confirm password").fill("maze-runner-7");
  await page.getByRole("button", { name: "Create account" }).click();
  await page.locator(".shell").waitFor({ timeout: TIMEOUT_MS });
  check(new URL(page.url()).pathname === "/home", `${player.name}: registration should open /home, not ${page.url()}`);
  await page.getByRole("dialog", { name: "Welcome to Quillmere" }).getByRole("button", { name: "Skip" }).click();
  check(await page.getByTitle(`Connected as ${player.name}`).isVisible(), `${player.name}: the title bar should name the player`);
  player.id = (await player.api("GET", "/me")).id;
}

/** Opens the bell, waits for the entry with that title and message, screenshots it, closes the bell. */
async function expectBellEntry(player, title, message, label) {
  const { page } = player;
  await page.locator(".nb-button.unread").waitFor({ timeout: TIMEOUT_MS });
  await page.locator(".nb-button").click();
  const entry = page.locator(".nb-item").filter({ has: page.locator(".nb-item-title", { hasText: title }) });
  await entry.locator(".nb-message", { hasText: message }).waitFor({ timeout: TIMEOUT_MS });
  await player.shot(label);
  await page.locator(".nb-button").click();
  await page.locator(".nb-dropdown").waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function run(ivy, bram, pageUrl) {
  await register(ivy, pageUrl, "ivy@quillmere.test");
  await register(bram, pageUrl, "bram@quillmere.test");
  await ivy.shot("01-ivy-home");

  // Sent only once Ivy's push channel is open, so that her bell can learn of the request by push alone.
  await waitFor(async () => (await bram.api("GET", `/players/${encodeURIComponent(ivy.id)}`)).status === "online", "Ivy to be online");
  const request = await bram.api("POST", "/friends/requests", { username: "Ivy" });
  await ivy.waitForPush("friend_request");
  await expectBellEntry(ivy, "Friend request", "Bram wants to be friends.", "02-ivy-friend-request");

  await ivy.api("POST", `/friends/requests/${encodeURIComponent(request.id)}/accept`);
  const bramsFriends = await bram.api("GET", "/friends");
  check(
    bramsFriends.length === 1 && bramsFriends[0].id === ivy.id && bramsFriends[0].status === "online",
    `Bram's friends should be Ivy, online: ${JSON.stringify(bramsFriends)}`,
  );

  const message = "Ready for the maze at eight?";
  await bram.api("POST", `/messages/${encodeURIComponent(ivy.id)}`, { body: message });
  await ivy.waitForPush("chat_message");
  await expectBellEntry(ivy, "Bram", message, "03-ivy-chat-message");

  await ivy.api("POST", "/party/invite", { username: "Bram" });
  await bram.waitForPush("party_invite");
  const invites = await bram.api("GET", "/party/invites");
  check(invites.incoming.length === 1 && invites.incoming[0].fromUser.username === "Ivy", `Bram should hold Ivy's invitation: ${JSON.stringify(invites)}`);
  await bram.api("POST", `/party/invites/${encodeURIComponent(invites.incoming[0].id)}/accept`);
  const [ivysParty, bramsParty] = [await ivy.api("GET", "/party"), await bram.api("GET", "/party")];
  check(ivysParty.id === bramsParty.id, `Ivy and Bram should see the same party: ${ivysParty.id} and ${bramsParty.id}`);
  const members = bramsParty.members.map((member) => `${member.username}${member.isLeader ? " (leader)" : ""}`);
  check(members.join(", ") === "Ivy (leader), Bram", `the party should be Ivy (leader) and Bram, not ${members.join(", ")}`);
  await bram.shot("04-bram-home");
}

const players = [];
let failed = false;
try {
  await mkdir(outputDir, { recursive: true });
  workDir = await mkdtemp(join(tmpdir(), "quillmere-realserver-"));
  const distDir = join(workDir, "dist");

  const pageServer = await serveDirectory(distDir);
  cleanups.push(pageServer.close);
  const apiBaseUrl = await startDemoServer(join(workDir, "data"), pageServer.url);
  await buildPage(distDir, apiBaseUrl);

  for (const name of ["Ivy", "Bram"]) {
    const player = await openPlayer(name, apiBaseUrl);
    players.push(player);
    cleanups.push(player.browser.close);
  }
  await run(players[0], players[1], pageServer.url);
  for (const player of players) check(player.errors.length === 0, `${player.name}'s page threw: ${player.errors.join("; ")}`);
  console.log(`e2e real server passed; screenshots in ${outputDir}`);
} catch (error) {
  failed = true;
  console.error(`e2e real server failed: ${error instanceof Error ? error.message : error}`);
  for (const player of players) {
    await player.shot(`failure-${player.name.toLowerCase()}`).catch(() => {});
  }
} finally {
  await cleanUp();
}
process.exit(failed ? 1 : 0);
