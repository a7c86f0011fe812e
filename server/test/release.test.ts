import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { createHash, createPublicKey, generateKeyPairSync, sign, verify } from "node:crypto";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import path from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import {
  DEMO_PUBLIC_KEY_FILE,
  DEMO_SIGNING_KEY_FILE,
  demoSigningKey,
  generateDemoRelease,
  retargetRelease,
} from "../src/release/demoRelease.ts";
import { CHUNKING, chunkBytes, encodeChunkIndex } from "../src/release/chunking.ts";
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

/** Writes a fresh Ed25519 private key as `openssl genpkey -algorithm ed25519` would, and answers its file. */
function writeSigningKey(dir: string, name = "signing.pem"): string {
  const file = path.join(dir, name);
  const pem = generateKeyPairSync("ed25519").privateKey.export({ type: "pkcs8", format: "pem" });
  writeFileSync(file, pem, { mode: 0o600 });
  return file;
}

/** Whether the release's signature file is an Ed25519 signature over its manifest's exact bytes by `publicKey`. */
function signedBy(releaseDir: string, publicKeyBase64: string): boolean {
  const raw = Buffer.from(publicKeyBase64, "base64");
  assert.equal(raw.length, 32);
  const jwk = { kty: "OKP", crv: "Ed25519", x: raw.toString("base64url") };
  const publicKey = createPublicKey({ key: jwk, format: "jwk" });
  const signature = readFileSync(path.join(releaseDir, "client/manifest.sig"), "utf8");
  assert.match(signature, /^[A-Za-z0-9+/]{86}==$/);
  const manifest = readFileSync(path.join(releaseDir, "client/manifest"));
  return verify(null, manifest, publicKey, Buffer.from(signature, "base64"));
}

/** The raw public key of a PEM private key, in base64: what the launcher is built with. */
const rawPublicKey = (pemFile: string) =>
  Buffer.from(createPublicKey(readFileSync(pemFile)).export({ format: "jwk" }).x!, "base64url").toString("base64");

describe("quillmere-release", () => {
  test("describes every file with the digest sha256sum computes, its size and its public URL", async () => {
    const source = makeSourceTree();
    const out = path.join(temporaryDir("release"), "1.2.0");
    const result = await releaseTool(
      "--source",
      source.dir,
      "--out",
      out,
      "--version",
      "1.2.0",
      "--public-url",
      "https://cdn.example/quillmere/",
      "--notes",
      "Ivy nerfs",
    );
    assert.equal(result.code, 0, result.stderr);
    assert.match(result.stdout, /5 files/);

    const manifest = readManifest(out);
    assert.equal(manifest.version, "1.2.0");
    assert.equal(manifest.channel, "live");
    assert.equal(manifest.notes, "Ivy nerfs");
    assert.ok(!Number.isNaN(Date.parse(manifest.releasedAt)));
    const names = Object.keys(source.files).sort();
    assert.deepEqual(
      manifest.files.map((file) => file.path),
      names,
    );

    const sums = execFileSync("sha256sum", names, { cwd: source.dir, encoding: "utf8" });
    const expected = new Map(
      sums
        .trim()
        .split("\n")
        .map((line) => [line.slice(66), line.slice(0, 64)]),
    );
    for (const file of manifest.files) {
      assert.equal(file.sha256, expected.get(file.path), file.path);
      assert.equal(file.size, Buffer.byteLength(source.files[file.path]!), file.path);
      assert.equal(readFileSync(path.join(out, "client/files", file.path), "utf8"), source.files[file.path]);
    }
    assert.equal(
      manifest.totalSize,
      manifest.files.reduce((sum, file) => sum + file.size, 0),
    );
    assert.equal(
      manifest.files.find((file) => file.path === "data/maps/first map.map")!.url,
      "https://cdn.example/quillmere/client/files/data/maps/first%20map.map",
    );
  });

  test("with --signing-key signs the manifest's exact bytes, and only the key's signature verifies", async () => {
    const source = makeSourceTree();
    const keys = temporaryDir("keys");
    const key = writeSigningKey(keys);
    const out = path.join(temporaryDir("signed"), "1.3.0");
    const result = await releaseTool(
      "--source",
      source.dir,
      "--out",
      out,
      "--version",
      "1.3.0",
      "--public-url",
      "https://cdn.example",
      "--signing-key",
      key,
    );
    assert.equal(result.code, 0, result.stderr);
    assert.ok(!result.stdout.includes("PRIVATE KEY") && !result.stderr.includes("PRIVATE KEY"));
    assert.equal(signedBy(out, rawPublicKey(key)), true);
    assert.equal(signedBy(out, rawPublicKey(writeSigningKey(keys, "other.pem"))), false);

    const manifestFile = path.join(out, "client/manifest");
    const bytes = readFileSync(manifestFile);
    bytes[bytes.indexOf("1.3.0")] ^= 1;
    writeFileSync(manifestFile, bytes);
    assert.equal(signedBy(out, rawPublicKey(key)), false);
  });

  test("refuses a signing key that is not an Ed25519 private key, before writing anything", async () => {
    const source = makeSourceTree();
    const keys = temporaryDir("bad-keys");
    const rsa = path.join(keys, "rsa.pem");
    const rsaKey = generateKeyPairSync("rsa", { modulusLength: 2048 }).privateKey;
    writeFileSync(rsa, rsaKey.export({ type: "pkcs8", format: "pem" }));
    const publicOnly = path.join(keys, "public.pem");
    const publicKey = createPublicKey(readFileSync(writeSigningKey(keys)));
    writeFileSync(publicOnly, publicKey.export({ type: "spki", format: "pem" }));
    const cases: [string, RegExp][] = [
      [rsa, /is a rsa key, not an Ed25519 key/],
      [publicOnly, /is not a private key in PEM form/],
      [path.join(keys, "missing.pem"), /ENOENT/],
    ];
    for (const [key, message] of cases) {
      const out = path.join(temporaryDir("unsigned"), "out");
      const result = await releaseTool(
        "--source",
        source.dir,
        "--out",
        out,
        "--version",
        "1.0.0",
        "--public-url",
        "https://cdn.example",
        "--signing-key",
        key,
      );
      assert.equal(result.code, 2, key);
      assert.match(result.stderr, message);
      assert.throws(() => statSync(out), /ENOENT/);
    }
  });

  test("numbers each release above the one before and lets its manifest expire", async () => {
    const source = makeSourceTree();
    const dir = temporaryDir("sequence");
    const release = async (name: string, ...options: string[]) => {
      const out = path.join(dir, name);
      const args = ["--source", source.dir, "--out", out, "--version", name, "--public-url", "https://cdn.example"];
      const before = Date.now();
      const result = await releaseTool(...args, ...options);
      return { result, before, after: Date.now(), manifest: result.code === 0 ? readManifest(out) : undefined };
    };
    const DAY = 24 * 60 * 60 * 1000;
    // A release from before sequences existed cannot be counted on.
    const old = path.join(dir, "old");
    mkdirSync(path.join(old, "client"), { recursive: true });
    writeFileSync(path.join(old, "client/manifest"), JSON.stringify({ version: "0.9", files: [] }));
    // Each case: the options, then the sequence and the days until expiry it gives, or the refusal.
    const cases: [string, string[], number | "now" | RegExp, number][] = [
      ["first", [], "now", 30],
      ["chosen", ["--sequence", "41", "--expires", "7"], 41, 7],
      ["next", ["--previous", path.join(dir, "chosen")], 42, 30],
      ["behind", ["--previous", path.join(dir, "next"), "--sequence", "42"], /must be above .* sequence 42/, 0],
      ["after-old", ["--previous", old], /previous release's manifest .* has no sequence/, 0],
      ["negative", ["--sequence=-1"], /--sequence must be a whole number/, 0],
      ["fraction", ["--expires", "1.5"], /--expires must be a whole number/, 0],
    ];
    for (const [name, options, sequence, days] of cases) {
      const { result, before, after, manifest } = await release(name, ...options);
      if (sequence instanceof RegExp) {
        assert.equal(result.code, 2, name);
        assert.match(result.stderr, sequence, name);
        continue;
      }
      assert.equal(result.code, 0, `${name}: ${result.stderr}`);
      assert.ok(manifest, name);
      if (sequence === "now") {
        assert.ok(manifest.sequence! >= Math.floor(before / 1000) && manifest.sequence! <= after / 1000, name);
      } else {
        assert.equal(manifest.sequence, sequence, name);
      }
      assert.match(manifest.expires!, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/, name);
      const expires = Date.parse(manifest.expires!);
      assert.ok(expires >= before - 1000 + days * DAY && expires <= after + days * DAY, `${name}: ${manifest.expires}`);
    }
  });

  test("refuses what would give a broken release, with a clear message", async () => {
    const source = makeSourceTree();
    const used = temporaryDir("used");
    writeFileSync(path.join(used, "old"), "x");
    const description = { version: "1.0.0", channel: "live", publicUrl: "https://cdn.example" };
    const cases: [string, string, Parameters<typeof buildRelease>[2], RegExp][] = [
      [source.dir, used, description, /is not empty/],
      [source.dir, path.join(source.dir, "release"), description, /must not lie inside/],
      [path.join(source.dir, "missing"), path.join(used, "x"), description, /is not a folder/],
      [source.dir, path.join(used, "y"), { ...description, publicUrl: "cdn.example" }, /not a URL/],
      [source.dir, path.join(used, "z"), { ...description, publicUrl: "ftp://cdn.example" }, /must use https/],
      [source.dir, path.join(used, "w"), { ...description, version: " " }, /version must not be empty/],
      [source.dir, path.join(used, "s1"), { ...description, sequence: -1 }, /sequence must be a whole number/],
      [source.dir, path.join(used, "s2"), { ...description, sequence: 1.5 }, /sequence must be a whole number/],
      [source.dir, path.join(used, "s3"), { ...description, sequence: 2 ** 53 }, /sequence must be a whole number/],
      [source.dir, path.join(used, "e1"), { ...description, expiresInDays: 0 }, /must expire in more than 0/],
      [source.dir, path.join(used, "e2"), { ...description, expiresInDays: NaN }, /must expire in more than 0/],
    ];
    for (const [from, to, given, message] of cases) {
      await assert.rejects(buildRelease(from, to, given), message);
    }
    const missingOption = await releaseTool(
      "--source",
      source.dir,
      "--out",
      path.join(used, "v"),
      "--public-url",
      "https://cdn.example",
    );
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
    const built = await releaseTool(
      "--source",
      source.dir,
      "--out",
      releaseDir,
      "--version",
      "2.0.0",
      "--public-url",
      server.baseUrl,
    );
    assert.equal(built.code, 0, built.stderr);

    const manifest = await fetch(`${server.baseUrl}/client/manifest`);
    assert.equal(manifest.status, 200);
    assert.deepEqual(await manifest.json(), readManifest(releaseDir));
    assert.equal(
      (await fetch(`${server.baseUrl}/client/manifest.sig`)).status,
      404,
      "an unsigned release has no signature",
    );
    for (const file of readManifest(releaseDir).files) {
      const response = await fetch(file.url);
      assert.equal(response.status, 200, file.url);
      assert.equal(await response.text(), source.files[file.path]);
    }

    writeFileSync(path.join(dataDir, "secret.txt"), "keep out");
    for (const rawPath of [
      "/client/files/%2e%2e/%2e%2e/secret.txt",
      "/client/files/..%2f..%2fmanifest",
      "/client/files/missing",
    ]) {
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

describe("chunk indexes", () => {
  test("every file larger than one chunk gets an index the manifest names with its digest and size", async () => {
    const source = makeSourceTree();
    const big = Buffer.alloc(CHUNKING.maxBytes * 3, 7).fill(1, 100_000, 400_000);
    writeFileSync(path.join(source.dir, "data/paks/big.pak"), big);
    writeFileSync(path.join(source.dir, "data/paks/edge.pak"), Buffer.alloc(CHUNKING.maxBytes, 3));
    const out = path.join(temporaryDir("chunked"), "release");
    const built = await releaseTool(
      "--source",
      source.dir,
      "--out",
      out,
      "--version",
      "1",
      "--public-url",
      "https://cdn.example/q",
    );
    assert.equal(built.code, 0, built.stderr);

    const files = readManifest(out).files;
    assert.deepEqual(
      files.filter((file) => file.chunkIndex).map((file) => file.path),
      ["data/paks/big.pak"],
    );
    const entry = files.find((file) => file.path === "data/paks/big.pak")!;
    assert.equal(entry.chunkIndex!.url, `https://cdn.example/q/client/chunks/${entry.sha256}.chunks`);
    const index = readFileSync(path.join(out, "client/chunks", `${entry.sha256}.chunks`));
    assert.equal(entry.chunkIndex!.size, index.length);
    assert.equal(entry.chunkIndex!.sha256, createHash("sha256").update(index).digest("hex"));
    assert.deepEqual(index, encodeChunkIndex(entry, chunkBytes(big)));
  });
});

describe("content server, byte ranges", () => {
  test("answers one range with 206 and its Content-Range, and the whole file when it cannot or need not", async () => {
    const source = makeSourceTree();
    const releaseDir = path.join(temporaryDir("ranges"), "release");
    const server = await startServer({ releaseDir });
    const built = await releaseTool(
      "--source",
      source.dir,
      "--out",
      releaseDir,
      "--version",
      "1",
      "--public-url",
      server.baseUrl,
    );
    assert.equal(built.code, 0, built.stderr);
    const url = readManifest(releaseDir).files.find((file) => file.path === "data/paks/core.pak")!.url;
    const content = source.files["data/paks/core.pak"]!;
    const size = content.length;

    const cases: { range: string; status: number; contentRange?: string; body?: string }[] = [
      { range: "bytes=4-11", status: 206, contentRange: `bytes 4-11/${size}`, body: content.slice(4, 12) },
      {
        range: `bytes=${size - 3}-${size + 50}`,
        status: 206,
        contentRange: `bytes ${size - 3}-${size - 1}/${size}`,
        body: content.slice(-3),
      },
      {
        range: "bytes=-5",
        status: 206,
        contentRange: `bytes ${size - 5}-${size - 1}/${size}`,
        body: content.slice(-5),
      },
      { range: `bytes=${size}-`, status: 416, contentRange: `bytes */${size}` },
      { range: "bytes=0-1,4-5", status: 200, body: content },
      { range: "lines=1-2", status: 200, body: content },
      { range: "bytes=9-3", status: 200, body: content },
    ];
    for (const expected of cases) {
      const response = await fetch(url, { headers: { Range: expected.range } });
      assert.equal(response.status, expected.status, expected.range);
      assert.equal(response.headers.get("content-range") ?? undefined, expected.contentRange, expected.range);
      if (expected.body !== undefined) assert.equal(await response.text(), expected.body, expected.range);
    }
  });
});

describe("content server, signed release", () => {
  test("publishes the signature beside the manifest, fetched afresh like it", async () => {
    const source = makeSourceTree();
    const releaseDir = path.join(temporaryDir("published-signed"), "release");
    const server = await startServer({ releaseDir });
    const key = writeSigningKey(temporaryDir("signed-key"));
    const built = await releaseTool(
      "--source",
      source.dir,
      "--out",
      releaseDir,
      "--version",
      "2.1.0",
      "--public-url",
      server.baseUrl,
      "--signing-key",
      key,
    );
    assert.equal(built.code, 0, built.stderr);
    const signature = await fetch(`${server.baseUrl}/client/manifest.sig`);
    assert.equal(signature.status, 200);
    assert.equal(signature.headers.get("cache-control"), "no-cache");
    assert.equal(await signature.text(), readFileSync(path.join(releaseDir, "client/manifest.sig"), "utf8"));
  });
});

describe("demo release", () => {
  test("is signed with a key kept under the demo's data folder, readable by its owner only", async () => {
    const dataDir = temporaryDir("demo-key");
    const releaseDir = path.join(dataDir, "release");
    const signingKey = await demoSigningKey(dataDir);
    const keyFile = path.join(dataDir, DEMO_SIGNING_KEY_FILE);
    assert.equal(statSync(keyFile).mode & 0o777, 0o600);
    const publicKey = readFileSync(path.join(dataDir, DEMO_PUBLIC_KEY_FILE), "utf8");
    assert.equal(publicKey, rawPublicKey(keyFile));

    await generateDemoRelease(releaseDir, { totalBytes: 2 * 1024 * 1024, publicUrl: "http://127.0.0.1:1", signingKey });
    assert.equal(signedBy(releaseDir, publicKey), true);

    // A later start keeps the key, and a new port gives a new manifest that is signed again.
    const again = await demoSigningKey(dataDir);
    assert.equal(readFileSync(path.join(dataDir, DEMO_PUBLIC_KEY_FILE), "utf8"), publicKey);
    const moved = await retargetRelease(releaseDir, "http://127.0.0.1:2", again);
    assert.ok(moved.files.every((file) => file.url.startsWith("http://127.0.0.1:2/client/files/")));
    assert.equal(signedBy(releaseDir, publicKey), true);

    // A release written before chunk indexes existed is written again, with them.
    const manifestFile = path.join(releaseDir, "client/manifest");
    const withoutIndexes = { ...moved, files: moved.files.map(({ chunkIndex: _, ...file }) => file) };
    writeFileSync(manifestFile, JSON.stringify(withoutIndexes));
    const indexed = await retargetRelease(releaseDir, "http://127.0.0.1:2", again);
    assert.ok(
      indexed.files.some((file) => file.chunkIndex),
      "the demo has files larger than one chunk",
    );
    assert.equal(signedBy(releaseDir, publicKey), true);

    // A release signed by some other key (an older demo key, say) is signed again with the current one.
    writeFileSync(path.join(releaseDir, "client/manifest.sig"), Buffer.alloc(64).toString("base64"));
    await retargetRelease(releaseDir, "http://127.0.0.1:2", again);
    assert.equal(signedBy(releaseDir, publicKey), true);
  });

  test("stays valid for half a year after each start, keeping its sequence", async () => {
    const dataDir = temporaryDir("demo-expiry");
    const releaseDir = path.join(dataDir, "release");
    const signingKey = await demoSigningKey(dataDir);
    const made = await generateDemoRelease(releaseDir, {
      totalBytes: 512 * 1024,
      publicUrl: "http://127.0.0.1:1",
      signingKey,
    });
    const DAY = 24 * 60 * 60 * 1000;
    assert.ok(Date.parse(made.expires!) > Date.now() + 365 * DAY, made.expires);
    const manifestFile = path.join(releaseDir, "client/manifest");
    const publicKey = readFileSync(path.join(dataDir, DEMO_PUBLIC_KEY_FILE), "utf8");
    // Each case: the manifest as an earlier start left it, and whether this start signs it again.
    const cases: [string, ReleaseManifest, boolean][] = [
      ["fresh", made, false],
      ["expiring in five months", { ...made, expires: new Date(Date.now() + 150 * DAY).toISOString() }, true],
      ["expired", { ...made, expires: "2026-01-01T00:00:00Z" }, true],
      ["written before expiry times", { ...made, expires: undefined }, true],
      ["written before sequences", { ...made, sequence: undefined }, true],
    ];
    for (const [name, earlier, signedAgain] of cases) {
      const bytes = JSON.stringify(earlier);
      writeFileSync(manifestFile, bytes);
      writeFileSync(
        path.join(releaseDir, "client/manifest.sig"),
        sign(null, Buffer.from(bytes), signingKey).toString("base64"),
      );
      const now = Date.now();
      const served = await retargetRelease(releaseDir, "http://127.0.0.1:1", signingKey);
      assert.equal(readFileSync(manifestFile, "utf8") !== bytes, signedAgain, name);
      assert.ok(Date.parse(served.expires!) > now + 183 * DAY, `${name}: ${served.expires}`);
      assert.equal(served.sequence, earlier.sequence ?? served.sequence, name);
      assert.ok(Number.isSafeInteger(served.sequence), name);
      assert.equal(signedBy(releaseDir, publicKey), true, name);
    }
  });

  test("spreads the requested size over files in several folders, the same bytes each time", async () => {
    const size = 256 * 1024;
    const first = await generateDemoRelease(temporaryDir("demo-a"), {
      totalBytes: size,
      publicUrl: "http://127.0.0.1:1",
    });
    const second = await generateDemoRelease(temporaryDir("demo-b"), {
      totalBytes: size,
      publicUrl: "http://127.0.0.1:1",
    });
    assert.deepEqual(second.files, first.files);
    const folders = new Set(first.files.map((file) => file.path.split("/").slice(0, -1).join("/")));
    assert.ok(folders.size >= 4, [...folders].join(", "));
    assert.ok(Math.abs(first.totalSize - size) < 0.02 * size, String(first.totalSize));
    assert.equal(new Set(first.files.map((file) => file.sha256)).size, first.files.length);
  });
});
