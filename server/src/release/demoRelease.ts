import { type KeyObject, createCipheriv, createHash, generateKeyPairSync, verify } from "node:crypto";
import { createWriteStream, existsSync } from "node:fs";
import { mkdir, readFile, rename, writeFile } from "node:fs/promises";
import path from "node:path";
import { pipeline } from "node:stream/promises";
import { CHUNKING } from "./chunking.ts";
import {
  CHUNKS_DIR,
  FILES_DIR,
  MANIFEST_PATH,
  type ReleaseFile,
  type ReleaseManifest,
  SIGNATURE_PATH,
  publicKeyBase64,
  readSigningKey,
  writeManifest,
} from "./release.ts";

export const DEMO_VERSION = "1.0.0";
export const DEMO_DEFAULT_BYTES = 300 * 1024 * 1024;
/**
 * The demo's manifest is signed for a year and signed again at a start that finds less than half of that left, so
 * that a demo server keeps serving a manifest launchers take for half a year after its last start.
 */
export const DEMO_EXPIRY_DAYS = 366;
const DEMO_RESIGN_BEFORE_MS = (DEMO_EXPIRY_DAYS / 2) * 24 * 60 * 60 * 1000;

/**
 * Share of the release each demo file takes, laid out like a game client: a few large packs, smaller maps and
 * shaders, and a handful of tiny text files, so that progress is shown across files of very different sizes.
 */
const DEMO_LAYOUT: { path: string; share: number }[] = [
  { path: "bin/quillmere-game", share: 0.06 },
  { path: "bin/crash-reporter", share: 0.01 },
  { path: "data/paks/core.pak", share: 0.3 },
  { path: "data/paks/champions.pak", share: 0.22 },
  { path: "data/paks/audio.pak", share: 0.18 },
  { path: "data/maps/labyrinth-01.map", share: 0.07 },
  { path: "data/maps/labyrinth-02.map", share: 0.07 },
  { path: "data/shaders/walls.bin", share: 0.05 },
  { path: "data/shaders/ivy.bin", share: 0.04 },
  { path: "locales/en.txt", share: 0 },
  { path: "locales/fr.txt", share: 0 },
  { path: "locales/de.txt", share: 0 },
  { path: "README.txt", share: 0 },
];

/** Under the demo's data folder: the key that signs the demo release, readable by its owner only. */
export const DEMO_SIGNING_KEY_FILE = "manifest-signing-key.pem";
/** Beside it, the matching MANIFEST_PUBLIC_KEY for building a launcher against the demo. */
export const DEMO_PUBLIC_KEY_FILE = "manifest-public-key";

export interface DemoOptions {
  totalBytes?: number;
  publicUrl: string;
  signingKey?: KeyObject;
}

/**
 * The demo's signing key: made on the first start and kept, so that a launcher built against the demo stays
 * valid from one run to the next. The public key is written afresh each time from the private one.
 */
export async function demoSigningKey(dataDir: string): Promise<KeyObject> {
  const keyFile = path.join(dataDir, DEMO_SIGNING_KEY_FILE);
  await mkdir(dataDir, { recursive: true });
  if (!existsSync(keyFile)) {
    const pem = generateKeyPairSync("ed25519").privateKey.export({ type: "pkcs8", format: "pem" });
    // The mode applies from creation, so the key is never readable by others; "wx" never replaces a key.
    await writeFile(keyFile, pem, { mode: 0o600, flag: "wx" });
  }
  const key = await readSigningKey(keyFile);
  const publicKeyFile = path.join(dataDir, DEMO_PUBLIC_KEY_FILE);
  await writeFile(`${publicKeyFile}.tmp`, publicKeyBase64(key));
  await rename(`${publicKeyFile}.tmp`, publicKeyFile);
  return key;
}

/** Writes the demo client into `releaseDir` and its manifest beside it. The same size gives the same bytes. */
export async function generateDemoRelease(releaseDir: string, options: DemoOptions): Promise<ReleaseManifest> {
  const totalBytes = options.totalBytes ?? DEMO_DEFAULT_BYTES;
  const filesDir = path.join(releaseDir, FILES_DIR);
  for (const entry of DEMO_LAYOUT) {
    const file = path.join(filesDir, ...entry.path.split("/"));
    await mkdir(path.dirname(file), { recursive: true });
    const size = entry.share === 0 ? 64 + entry.path.length * 16 : Math.floor(totalBytes * entry.share);
    await writeDemoFile(file, entry.path, size);
  }
  return writeManifest(releaseDir, {
    version: DEMO_VERSION,
    channel: "demo",
    notes: "Demo release generated on this machine.",
    publicUrl: options.publicUrl,
    expiresInDays: DEMO_EXPIRY_DAYS,
    signingKey: options.signingKey,
  });
}

/**
 * Keeps an existing demo release but points its manifest at `publicUrl`, since the port of a local server may
 * change from one run to the next, and signs it again when its signature is not the signing key's or it expires
 * within half a year. The sequence stays: it is the same release.
 */
export async function retargetRelease(
  releaseDir: string,
  publicUrl: string,
  signingKey: KeyObject,
): Promise<ReleaseManifest> {
  const bytes = await readFile(path.join(releaseDir, MANIFEST_PATH));
  const manifest = JSON.parse(bytes.toString("utf8")) as ReleaseManifest;
  const base = publicUrl.replace(/\/+$/, "");
  // A release written before chunk indexes existed is written again, so that updates from it fetch only changes.
  const current = (file: ReleaseFile) =>
    file.url.startsWith(`${base}/${FILES_DIR}/`) &&
    (file.size <= CHUNKING.maxBytes || file.chunkIndex?.url.startsWith(`${base}/${CHUNKS_DIR}/`));
  const signature = await readFile(path.join(releaseDir, SIGNATURE_PATH), "utf8").catch(() => "");
  const signed = verify(null, bytes, signingKey, Buffer.from(signature, "base64"));
  const fresh =
    manifest.sequence !== undefined && Date.parse(manifest.expires ?? "") - Date.now() > DEMO_RESIGN_BEFORE_MS;
  if (signed && fresh && manifest.files.every(current)) return manifest;
  return writeManifest(releaseDir, { ...manifest, publicUrl, signingKey, expiresInDays: DEMO_EXPIRY_DAYS });
}

/** Incompressible bytes from a keystream seeded by the file's path, so that each file has its own digest. */
async function writeDemoFile(file: string, seed: string, size: number) {
  const key = createHash("sha256").update(seed).digest();
  const cipher = createCipheriv("aes-256-ctr", key, Buffer.alloc(16));
  const piece = Buffer.alloc(1024 * 1024);
  async function* keystream() {
    for (let left = size; left > 0; left -= piece.length) {
      yield cipher.update(left >= piece.length ? piece : piece.subarray(0, left));
    }
  }
  await pipeline(keystream(), createWriteStream(file, { mode: 0o644 }));
}
