import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import type { IncomingMessage, ServerResponse } from "node:http";
import path from "node:path";
import { CHUNKS_DIR, FILES_DIR, MANIFEST_PATH, SIGNATURE_PATH } from "../release/release.ts";

/**
 * Serves a release folder the way a static host would: the manifest, the files and their chunk indexes, nothing
 * else, with single byte ranges as launchers ask for them when they update a file in part. Answers false when
 * the path is not the content server's, so that the backend can take it.
 */
export async function serveRelease(
  releaseDir: string,
  request: IncomingMessage,
  response: ServerResponse,
  pathname: string,
): Promise<boolean> {
  const isManifest = pathname === `/${MANIFEST_PATH}`;
  const isSignature = pathname === `/${SIGNATURE_PATH}`;
  if (
    !isManifest &&
    !isSignature &&
    !pathname.startsWith(`/${FILES_DIR}/`) &&
    !pathname.startsWith(`/${CHUNKS_DIR}/`)
  ) {
    return false;
  }
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405, { Allow: "GET, HEAD", "Content-Length": 0 });
    response.end();
    return true;
  }
  const file = resolveInside(releaseDir, pathname);
  const info = file ? await stat(file).catch(() => null) : null;
  if (!file || !info?.isFile()) {
    const body = "not found\n";
    response.writeHead(404, { "Content-Type": "text/plain; charset=utf-8", "Content-Length": Buffer.byteLength(body) });
    response.end(body);
    return true;
  }
  const headers = {
    "Content-Type": isManifest
      ? "application/json; charset=utf-8"
      : isSignature
        ? "text/plain; charset=us-ascii"
        : "application/octet-stream",
    "Accept-Ranges": "bytes",
    // A new release replaces the manifest and its signature, so they must be fetched afresh every time.
    "Cache-Control": isManifest || isSignature ? "no-cache" : "public, max-age=300",
  };
  const range = requestedRange(request.headers.range, info.size);
  if (range === "unsatisfiable") {
    response.writeHead(416, { ...headers, "Content-Range": `bytes */${info.size}`, "Content-Length": 0 });
    response.end();
    return true;
  }
  if (range) {
    response.writeHead(206, {
      ...headers,
      "Content-Range": `bytes ${range.start}-${range.end}/${info.size}`,
      "Content-Length": range.end - range.start + 1,
    });
  } else {
    response.writeHead(200, { ...headers, "Content-Length": info.size });
  }
  if (request.method === "HEAD") {
    response.end();
    return true;
  }
  const stream = createReadStream(file, range ? { start: range.start, end: range.end } : {});
  stream.on("error", () => response.destroy());
  stream.pipe(response);
  return true;
}

/** The file a URL path names inside the release folder, or null for anything that would leave it. */
function resolveInside(releaseDir: string, pathname: string): string | null {
  let relative: string;
  try {
    relative = pathname.split("/").map(decodeURIComponent).join("/");
  } catch {
    return null;
  }
  if (relative.includes("\0")) return null;
  const root = path.resolve(releaseDir);
  const file = path.resolve(root, "." + relative);
  return file.startsWith(root + path.sep) ? file : null;
}

/**
 * The one byte range a Range header asks for, both ends included, held at the file's last byte. No header, a
 * header this server does not read, and several ranges at once all mean the whole file, which a server may
 * always answer instead.
 */
function requestedRange(
  header: string | undefined,
  size: number,
): { start: number; end: number } | "unsatisfiable" | null {
  const match = header?.match(/^bytes=(\d*)-(\d*)$/);
  if (!match || (match[1] === "" && match[2] === "")) return null;
  if (match[1] === "") {
    const suffix = Number(match[2]);
    if (suffix === 0 || size === 0) return "unsatisfiable";
    return { start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(match[1]);
  const end = match[2] === "" ? size - 1 : Math.min(Number(match[2]), size - 1);
  if (start >= size) return "unsatisfiable";
  if (end < start) return null;
  return { start, end };
}
