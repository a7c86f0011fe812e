// Everything an end-to-end run starts is stopped in reverse order, whether the run passes, fails or is interrupted.
// An interruption and the run's own end share one pass, so that neither exits while the other is still stopping
// something.
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

const stops = [];
let cleaning = null;

/** Registers `stop` to run at clean-up, before everything registered earlier. */
export function onCleanUp(stop) {
  stops.push(stop);
}

/** Runs every registered stop once; a stop that fails is reported and does not keep the others from running. */
export function cleanUp() {
  cleaning ??= (async () => {
    while (stops.length > 0)
      await stops
        .pop()()
        .catch((error) => console.error(`cleanup: ${error.message}`));
  })();
  return cleaning;
}

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => void cleanUp().then(() => process.exit(1)));
}

// Work folders go on the way out, and so does any process group that is still running: Playwright answers an
// interruption by closing its browsers and exiting, possibly before the clean-up is through.
const runningGroups = new Set();
const workDirs = [];
process.on("exit", () => {
  for (const pid of runningGroups) {
    try {
      process.kill(-pid, "SIGTERM");
    } catch {}
  }
  for (const dir of workDirs) rmSync(dir, { recursive: true, force: true });
});

/** A fresh temporary folder, removed when the process exits however it exits. */
export async function makeWorkDir() {
  const dir = await mkdtemp(join(tmpdir(), "quillmere-e2e-"));
  workDirs.push(dir);
  return dir;
}

/**
 * Starts a command in its own process group, so that stopping it also stops what npm or npx start below it, and
 * so that nothing but this run stops it. It is stopped at clean-up from the moment it exists.
 */
export function startProcess(command, args, options = {}) {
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
  onCleanUp(async () => {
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
  });
  return { child, exited, output: () => output };
}
