import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { generateDemoRelease } from "../src/release/demoRelease.ts";
import { writeManifest } from "../src/release/release.ts";
import { startServer, temporaryDir } from "./helpers.ts";

const PATCHER = fileURLToPath(new URL("../../build/src/quillmere-patch", import.meta.url));
const run = promisify(execFile);

/** Runs the patcher with its own data folder and answers its JSON lines. */
async function patcher(command: string, baseUrl: string, dataHome: string): Promise<any[]> {
  const { stdout } = await run(PATCHER, [command, "--json", "--base-url", baseUrl], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    maxBuffer: 64 * 1024 * 1024,
  });
  return stdout
    .trim()
    .split("\n")
    .map((line) => JSON.parse(line));
}

test(
  "the real patcher installs a demo release from this server and then reads it as installed",
  { skip: existsSync(PATCHER) ? false : `the patcher is not built (${PATCHER}): run bash scripts/build.sh first` },
  async () => {
    const releaseDir = temporaryDir("patch-release");
    const server = await startServer({ releaseDir });
    const manifest = await generateDemoRelease(releaseDir, { totalBytes: 512 * 1024, publicUrl: server.baseUrl });
    const dataHome = temporaryDir("patch-home");

    const before = await patcher("status", server.baseUrl, dataHome);
    assert.deepEqual(before, [
      {
        result: {
          state: {
            kind: "notInstalled",
            remote: manifest.version,
            total_bytes: manifest.totalSize,
            remaining_bytes: manifest.totalSize,
          },
        },
      },
    ]);

    const install = await patcher("install", server.baseUrl, dataHome);
    assert.deepEqual(install.at(-1), { result: null });
    assert.deepEqual(install.at(-2), { event: "patcher:done", payload: manifest.version });

    const after = await patcher("status", server.baseUrl, dataHome);
    assert.deepEqual(after, [{ result: { state: { kind: "installed", version: manifest.version } } }]);
    const root = path.join(dataHome, "com.quillmere.launcher", "client");
    for (const file of manifest.files) {
      assert.ok(existsSync(path.join(root, file.path)), file.path);
    }
    assert.equal(
      readFileSync(path.join(root, "data/paks/core.pak")).length,
      manifest.files.find((file) => file.path === "data/paks/core.pak")!.size,
    );
  },
);

test(
  "the real patcher updates a changed file from this server by fetching only its changed ranges",
  { skip: existsSync(PATCHER) ? false : `the patcher is not built (${PATCHER}): run bash scripts/build.sh first` },
  async () => {
    const releaseDir = temporaryDir("delta-release");
    const server = await startServer({ releaseDir });
    await generateDemoRelease(releaseDir, { totalBytes: 8 * 1024 * 1024, publicUrl: server.baseUrl });
    const dataHome = temporaryDir("delta-home");
    await patcher("install", server.baseUrl, dataHome);

    // The next release changes 4 KiB in the middle of the largest pack.
    const pack = path.join(releaseDir, "client/files/data/paks/core.pak");
    const content = readFileSync(pack);
    content.fill(0x5a, content.length >> 1, (content.length >> 1) + 4096);
    writeFileSync(pack, content);
    await writeManifest(releaseDir, { version: "1.0.1", channel: "demo", publicUrl: server.baseUrl });

    const update = await patcher("install", server.baseUrl, dataHome);
    assert.deepEqual(update.at(-1), { result: null });
    const transfer = update.find((line) => line.transfer)!.transfer;
    assert.ok(transfer.fetched_bytes > 4096 && transfer.fetched_bytes <= 512 * 1024, JSON.stringify(transfer));
    assert.equal(transfer.fetched_bytes + transfer.reused_bytes, content.length);
    const root = path.join(dataHome, "com.quillmere.launcher", "client");
    assert.deepEqual(readFileSync(path.join(root, "data/paks/core.pak")), content);
  },
);
