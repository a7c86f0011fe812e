import { type KeyObject, createHash, createPrivateKey, createPublicKey, sign } from "node:crypto";
import { createReadStream } from "node:fs";
import { copyFile, lstat, mkdir, readFile, readdir, rename, writeFile } from "node:fs/promises";
import path from "node:path";
import { CHUNKING, chunkFile, encodeChunkIndex } from "./chunking.ts";

/** The manifest as the patcher reads it. */
export interface ReleaseManifest {
  version: string;
  channel: string;
  releasedAt: string;
  /** Counts up from one release to the next, so that a launcher never goes back to an older release. */
  sequence?: number;
  /** When launchers stop taking this manifest, "YYYY-MM-DDTHH:MM:SSZ": a mirror cannot hold an old release for ever. */
  expires?: string;
  notes?: string;
  totalSize: number;
  files: ReleaseFile[];
}

export interface ReleaseFile {
  path: string;
  url: string;
  sha256: string;
  size: number;
  /** Where the file's chunk index lies, and its digest and size, so that a signed manifest vouches for it too. */
  chunkIndex?: { url: string; sha256: string; size: number };
}

export interface ReleaseDescription {
  version: string;
  channel: string;
  notes?: string;
  /** Where the release folder will be published: the launcher's base URL. */
  publicUrl: string;
  releasedAt?: string;
  /** Above the sequence of every release before it; the release time in seconds when not given. */
  sequence?: number;
  /** Days from now until the manifest expires: DEFAULT_EXPIRY_DAYS when not given. */
  expiresInDays?: number;
  /** An Ed25519 private key: when given, the manifest is signed and the signature written beside it. */
  signingKey?: KeyObject;
}

export const DEFAULT_EXPIRY_DAYS = 30;
const DAY_MS = 24 * 60 * 60 * 1000;

/**
 * A release folder is laid out as the content server's URL space, so that it can be published as it is on any
 * static host: the manifest at `client/manifest`, every file under `client/files/`.
 */
export const MANIFEST_PATH = "client/manifest";
/** The base64 Ed25519 signature over the manifest's exact bytes, for launchers built with the public key. */
export const SIGNATURE_PATH = "client/manifest.sig";
export const FILES_DIR = "client/files";
/**
 * Chunk indexes, named by the digest of the file they describe: a name no file path can collide with, shared by
 * files of the same content.
 */
export const CHUNKS_DIR = "client/chunks";

export class ReleaseError extends Error {}

/** Copies every regular file under `sourceDir` into a new release folder and writes its manifest. */
export async function buildRelease(sourceDir: string, outDir: string, description: ReleaseDescription) {
  const source = path.resolve(sourceDir);
  const out = path.resolve(outDir);
  if (out === source || out.startsWith(source + path.sep)) {
    throw new ReleaseError(`the release folder ${out} must not lie inside the source folder ${source}`);
  }
  await requireEmptyOrMissing(out);
  const relativePaths = await listFiles(source);
  const filesDir = path.join(out, FILES_DIR);
  for (const relative of relativePaths) {
    const destination = path.join(filesDir, ...relative.split("/"));
    await mkdir(path.dirname(destination), { recursive: true });
    await copyFile(path.join(source, ...relative.split("/")), destination);
  }
  return writeManifest(out, description);
}

/** Describes the files already in `releaseDir`'s files folder and writes the manifest beside them. */
export async function writeManifest(releaseDir: string, description: ReleaseDescription): Promise<ReleaseManifest> {
  const publicUrl = checkPublicUrl(description.publicUrl);
  if (description.version.trim() === "") throw new ReleaseError("the version must not be empty");
  const now = Date.now();
  const sequence = description.sequence ?? Math.floor(now / 1000);
  if (!Number.isSafeInteger(sequence) || sequence < 0) {
    throw new ReleaseError(`the sequence must be a whole number from 0 to ${Number.MAX_SAFE_INTEGER}, not ${sequence}`);
  }
  const expiresInDays = description.expiresInDays ?? DEFAULT_EXPIRY_DAYS;
  if (!(expiresInDays > 0 && expiresInDays <= 3660)) {
    throw new ReleaseError(`the manifest must expire in more than 0 and at most 3660 days, not ${expiresInDays}`);
  }
  const filesDir = path.join(releaseDir, FILES_DIR);
  const relativePaths = await listFiles(filesDir);
  const files = [];
  let totalSize = 0;
  for (const relative of relativePaths) {
    const file = path.join(filesDir, ...relative.split("/"));
    const { sha256, size } = await digestFile(file);
    const encoded = relative.split("/").map(encodeURIComponent).join("/");
    const entry: ReleaseFile = { path: relative, url: `${publicUrl}/${FILES_DIR}/${encoded}`, sha256, size };
    // A file of one chunk or less gains nothing from an index: the whole file is as small as a chunk.
    if (size > CHUNKING.maxBytes) {
      const index = encodeChunkIndex({ size, sha256 }, await chunkFile(file));
      await mkdir(path.join(releaseDir, CHUNKS_DIR), { recursive: true });
      await replaceFile(path.join(releaseDir, CHUNKS_DIR, `${sha256}.chunks`), index);
      entry.chunkIndex = {
        url: `${publicUrl}/${CHUNKS_DIR}/${sha256}.chunks`,
        sha256: createHash("sha256").update(index).digest("hex"),
        size: index.length,
      };
    }
    files.push(entry);
    totalSize += size;
  }
  const manifest: ReleaseManifest = {
    version: description.version,
    channel: description.channel,
    releasedAt: description.releasedAt ?? new Date(now).toISOString(),
    sequence,
    expires: utcText(now + expiresInDays * DAY_MS),
    ...(description.notes ? { notes: description.notes } : {}),
    totalSize,
    files,
  };
  const bytes = Buffer.from(JSON.stringify(manifest, null, 2) + "\n");
  const manifestFile = path.join(releaseDir, ...MANIFEST_PATH.split("/"));
  await mkdir(path.dirname(manifestFile), { recursive: true });
  if (description.signingKey) {
    const signature = sign(null, bytes, description.signingKey).toString("base64");
    await replaceFile(path.join(releaseDir, ...SIGNATURE_PATH.split("/")), signature);
  }
  await replaceFile(manifestFile, bytes);
  return manifest;
}

/** The sequence of the release published from `releaseDir`, which a release after it must exceed. */
export async function releaseSequence(releaseDir: string): Promise<number> {
  const file = path.join(releaseDir, ...MANIFEST_PATH.split("/"));
  let manifest: ReleaseManifest;
  try {
    manifest = JSON.parse(await readFile(file, "utf8")) as ReleaseManifest;
  } catch (error) {
    throw new ReleaseError(`the previous release's manifest ${file} cannot be read: ${(error as Error).message}`);
  }
  if (!Number.isSafeInteger(manifest.sequence)) {
    throw new ReleaseError(`the previous release's manifest ${file} has no sequence`);
  }
  return manifest.sequence!;
}

/** The one form of a time that launchers read: UTC to the second. */
export function utcText(milliseconds: number): string {
  return new Date(Math.floor(milliseconds / 1000) * 1000).toISOString().replace(/\.000Z$/, "Z");
}

/** Reads an Ed25519 private key in PKCS#8 PEM, the form `openssl genpkey -algorithm ed25519` writes. */
export async function readSigningKey(file: string): Promise<KeyObject> {
  const pem = await readFile(file);
  let key: KeyObject;
  try {
    key = createPrivateKey(pem);
  } catch {
    throw new ReleaseError(`the signing key ${file} is not a private key in PEM form`);
  }
  if (key.asymmetricKeyType !== "ed25519") {
    throw new ReleaseError(`the signing key ${file} is a ${key.asymmetricKeyType} key, not an Ed25519 key`);
  }
  return key;
}

/** The base64 of the raw 32-byte public key: the launcher's MANIFEST_PUBLIC_KEY build setting. */
export function publicKeyBase64(signingKey: KeyObject): string {
  const { x } = createPublicKey(signingKey).export({ format: "jwk" });
  return Buffer.from(x!, "base64url").toString("base64");
}

/** Written beside and renamed, so that a server publishing this folder never hands out half a file. */
async function replaceFile(file: string, content: string | Buffer) {
  await writeFile(`${file}.tmp`, content);
  await rename(`${file}.tmp`, file);
}

function checkPublicUrl(raw: string): string {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new ReleaseError(`the public URL "${raw}" is not a URL`);
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") {
    throw new ReleaseError(`the public URL "${raw}" must use https (or http for a local server)`);
  }
  if (url.search !== "" || url.hash !== "") {
    throw new ReleaseError(`the public URL "${raw}" must not carry a query or fragment`);
  }
  return raw.replace(/\/+$/, "");
}

async function requireEmptyOrMissing(dir: string) {
  try {
    const entries = await readdir(dir);
    if (entries.length > 0) throw new ReleaseError(`the release folder ${dir} is not empty`);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "ENOENT") throw error;
  }
}

/** Paths relative to `root` with "/" separators, sorted so that the same tree always gives the same manifest. */
async function listFiles(root: string): Promise<string[]> {
  const found: string[] = [];
  async function walk(dir: string, prefix: string) {
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      const relative = prefix === "" ? entry.name : `${prefix}/${entry.name}`;
      if (entry.isDirectory()) await walk(path.join(dir, entry.name), relative);
      else if (entry.isFile()) found.push(relative);
      else throw new ReleaseError(`${relative} is neither a file nor a folder (links are not followed)`);
    }
  }
  const rootInfo = await lstat(root).catch(() => null);
  if (!rootInfo?.isDirectory()) throw new ReleaseError(`${root} is not a folder`);
  await walk(root, "");
  return found.sort();
}

async function digestFile(file: string): Promise<{ sha256: string; size: number }> {
  const hash = createHash("sha256");
  let size = 0;
  for await (const chunk of createReadStream(file)) {
    hash.update(chunk as Buffer);
    size += (chunk as Buffer).length;
  }
  return { sha256: hash.digest("hex"), size };
}
