import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import type { IncomingMessage, ServerResponse } from "node:http";
import path from "node:path";
import { FILES_DIR, MANIFEST_PATH, SIGNATURE_PATH } from "../release/release.ts";

/**
 * Serves a release folder the way a static host would: the manifest and the files, nothing else. Answers false
 * when the path is not the content server's, so that the backend can take it.
 */
export async function serveRelease(
  releaseDir: string,
  request: IncomingMessage,
  response: ServerResponse,
  pathname: string,
): Promise<boolean> {
  const isManifest = pathname === `/${MANIFEST_PATH}`;
  const isSignature = pathname === `/${SIGNATURE_PATH}`;
  if (!isManifest && !isSignature && !pathname.startsWith(`/${FILES_DIR}/`)) return false;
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
  response.writeHead(200, {
    "Content-Type": isManifest
      ? "application/json; charset=utf-8"
      : isSignature
        ? "text/plain; charset=us-ascii"
        : "application/octet-stream",
    "Content-Length": info.size,
    // A new release replaces the manifest and its signature, so they must be fetched afresh every time.
    "Cache-Control": isManifest || isSignature ? "no-cache" : "public, max-age=300",
  });
  if (request.method === "HEAD") {
    response.end();
    return true;
  }
  const stream = createReadStream(file);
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
