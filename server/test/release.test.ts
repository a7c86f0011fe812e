import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import path from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { generateDemoRelease } from "../src/release/demoRelease.ts";
import { type ReleaseManifest, buildRelease } from "../src/release/release.ts";
import { startServer, temporaryDir } from "./helpers.ts";

const RELEASE_TOOL = fileURLToPath(new URL("../bin/quillmere-release.mjs", import.meta.url));
const run = promisify(execFile);

async function releaseTool(...args: string[]): Promise<{ code: number; stdout: string; stderr: string }> {
  try {
    const { stdout, stderr } = await run(process.execPath, [RELEASE_TOOL, ...args]);
    return { code: 0, stdout, stderr };
  } catch (error) {
    const failed = error as { code: number; stdout: string; stderr: string };
    return { code: failed.code, stdout: failed.stdout, stderr: failed.stderr };
  }
}

/** A small client tree with nesting, an empty file and names that need encoding in a URL. */
function makeSourceTree(): { dir: string; files: Record<string, string> } {
  const dir = temporaryDir("source");
  const files: Record<string, string> = {
    "bin/game": "#!/bin/sh\necho labyrinth\n",
    "data/paks/core.pak": "core".repeat(5000),
    "data/maps/first map.map": "walls",
    "locales/français.txt": "bonjour",
    "empty.dat": "",
  };
  for (const [name, content] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    writeFileSync(path.join(dir, name), content);
  }
  return { dir, files };
}

const readManifest = (releaseDir: string) =>
  JSON.parse(readFileSync(path.join(releaseDir, "client/manifest"), "utf8")) as ReleaseManifest;

describe("quillmere-release", () => {
  test("describes every file with the digest sha256sum computes, its size and its public URL", async () => {
    const source = makeSourceTree();
    const out = path.join(temporaryDir("release"), "1.2.0");
    const result = await releaseTool(
      "--source", source.dir, "--out", out, "--version", "1.2.0",
      "--public-url", "https://cdn.example/quillmere/", "--notes", "Ivy nerfs",
    );
    assert.equal(result.code, 0, result.stderr);
    assert.match(result.stdout, /5 files/);

    const manifest = readManifest(out);
    assert.equal(manifest.version, "1.2.0");
    assert.equal(manifest.channel, "live");
    assert.equal(manifest.notes, "Ivy nerfs");
    assert.ok(!Number.isNaN(Date.parse(manifest.releasedAt)));
    const names = Object.keys(source.files).sort();
    assert.deepEqual(manifest.files.map((file) => file.path), names);

    const sums = execFileSync("sha256sum", names, { cwd: source.dir, encoding: "utf8" });
    const expected = new Map(sums.trim().split("\n").map((line) => [line.slice(66), line.slice(0, 64)]));
    for (const file of manifest.files) {
      assert.equal(file.sha256, expected.get(file.path), file.path);
      assert.equal(file.size, Buffer.byteLength(source.files[file.path]!), file.path);
      assert.equal(readFileSync(path.join(out, "client/files", file.path), "utf8"), source.files[file.path]);
    }
    assert.equal(manifest.totalSize, manifest.files.reduce((sum, file) => sum + file.size, 0));
    assert.equal(
      manifest.files.find((file) => file.path === "data/maps/first map.map")!.url,
      "https://cdn.example/quillmere/client/files/data/maps/first%20map.map",
    );
  });

  test("refuses what would give a broken release, with a clear message", async () => {
    const source = makeSourceTree();
    const used = temporaryDir("used");
    writeFileSync(path.join(used, "old"), "x");
    const description = { version: "1.0.0", channel: "live", publicUrl: "https://cdn.example" };
    const cases: [string, string, typeof description, RegExp][] = [
      [source.dir, used, description, /is not empty/],
      [source.dir, path.join(source.dir, "release"), description, /must not lie inside/],
      [path.join(source.dir, "missing"), path.join(used, "x"), description, /is not a folder/],
      [source.dir, path.join(used, "y"), { ...description, publicUrl: "cdn.example" }, /not a URL/],
      [source.dir, path.join(used, "z"), { ...description, publicUrl: "ftp://cdn.example" }, /must use https/],
      [source.dir, path.join(used, "w"), { ...description, version: " " }, /version must not be empty/],
    ];
    for (const [from, to, given, message] of cases) {
      await assert.rejects(buildRelease(from, to, given), message);
    }
    const missingOption = await releaseTool("--source", source.dir, "--out", path.join(used, "v"), "--public-url", "https://cdn.example");
    assert.equal(missingOption.code, 2);
    assert.match(missingOption.stderr, /--version is required/);
  });
});

describe("content server", () => {
  test("publishes the manifest and the files, and nothing outside the release folder", async () => {
    const source = makeSourceTree();
    const releaseDir = path.join(temporaryDir("published"), "release");
    const dataDir = temporaryDir("content-data");
    const server = await startServer({ dataDir, releaseDir });
    const built = await releaseTool("--source", source.dir, "--out", releaseDir, "--version", "2.0.0", "--public-url", server.baseUrl);
    assert.equal(built.code, 0, built.stderr);

    const manifest = await fetch(`${server.baseUrl}/client/manifest`);
    assert.equal(manifest.status, 200);
    assert.deepEqual(await manifest.json(), readManifest(releaseDir));
    for (const file of readManifest(releaseDir).files) {
      const response = await fetch(file.url);
      assert.equal(response.status, 200, file.url);
      assert.equal(await response.text(), source.files[file.path]);
    }

    writeFileSync(path.join(dataDir, "secret.txt"), "keep out");
    for (const rawPath of ["/client/files/%2e%2e/%2e%2e/secret.txt", "/client/files/..%2f..%2fmanifest", "/client/files/missing"]) {
      const status = await new Promise<number>((resolve, reject) => {
        request(`${server.baseUrl}${rawPath}`, (response) => {
          response.resume();
          resolve(response.statusCode!);
        })
          .on("error", reject)
          .end();
      });
      assert.equal(status, 404, rawPath);
    }
    assert.equal((await fetch(`${server.baseUrl}/client/manifest`, { method: "POST" })).status, 405);
  });
});

describe("demo release", () => {
  test("spreads the requested size over files in several folders, the same bytes each time", async () => {
    const size = 256 * 1024;
    const first = await generateDemoRelease(temporaryDir("demo-a"), { totalBytes: size, publicUrl: "http://127.0.0.1:1" });
    const second = await generateDemoRelease(temporaryDir("demo-b"), { totalBytes: size, publicUrl: "http://127.0.0.1:1" });
    assert.deepEqual(second.files, first.files);
    const folders = new Set(first.files.map((file) => file.path.split("/").slice(0, -1).join("/")));
    assert.ok(folders.size >= 4, [...folders].join(", "));
    assert.ok(Math.abs(first.totalSize - size) < 0.02 * size, String(first.totalSize));
    assert.equal(new Set(first.files.map((file) => file.sha256)).size, first.files.length);
  });
});
