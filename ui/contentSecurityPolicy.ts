import { createHash } from "node:crypto";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { Plugin } from "vite";

/**
 * The file, beside the page's build output, that holds the policy every response of the page carries: the launcher
 * compiles it into its asset table and the end-to-end runs' server sends it, so both run the page under one policy.
 */
export const POLICY_FILE = "content-security-policy.txt";

/** The origins the page may open connections to for a backend at `apiBaseUrl`: its HTTP origin and its push channel's. */
function backendSources(apiBaseUrl: string): string[] {
  if (apiBaseUrl === "") return [];
  const base = new URL(apiBaseUrl);
  if (base.protocol !== "https:" && base.protocol !== "http:") {
    throw new Error(`API_BASE_URL must be an http or https URL, not ${apiBaseUrl}`);
  }
  // The push channel goes to the same host over "wss:" beside "https:", "ws:" beside "http:".
  const socketScheme = base.protocol === "https:" ? "wss:" : "ws:";
  return [base.origin, `${socketScheme}//${base.host}`];
}

/**
 * The page loads nothing but its own files (fonts also as data URLs), connects only to itself
 * and the backend at `apiBaseUrl` (empty: none), embeds nothing, submits no form and keeps its own base URL.
 * `scriptHashes` ("'sha256-…'") are added to the script sources.
 */
export function contentSecurityPolicy(apiBaseUrl: string, scriptHashes: readonly string[]): string {
  const directives: Array<[string, ...string[]]> = [
    ["default-src", "'self'"],
    ["script-src", "'self'", ...scriptHashes],
    ["style-src", "'self'"],
    ["img-src", "'self'", "data:"],
    ["font-src", "'self'", "data:"],
    ["connect-src", "'self'", ...backendSources(apiBaseUrl)],
    ["frame-src", "'none'"],
    ["child-src", "'none'"],
    ["object-src", "'none'"],
    ["base-uri", "'none'"],
    ["form-action", "'none'"],
    ["frame-ancestors", "'none'"],
  ];
  return directives.map((directive) => directive.join(" ")).join("; ");
}

/** "'sha256-" + Base64(SHA-256 of the script's bytes) + "'", the form a policy names a script by. */
export function scriptHash(bytes: Uint8Array | string): string {
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

/** Writes POLICY_FILE into the build output once the scripts are final, with the hash of each, in file-name order. */
export function contentSecurityPolicyFile(apiBaseUrl: string): Plugin {
  return {
    name: "quillmere-content-security-policy",
    apply: "build",
    async writeBundle(options, bundle) {
      const outDir = options.dir ?? "dist";
      const scripts = Object.values(bundle)
        .filter((output) => output.type === "chunk")
        .map((chunk) => chunk.fileName)
        .sort();
      const hashes = await Promise.all(
        scripts.map(async (fileName) => scriptHash(await readFile(join(outDir, fileName)))),
      );
      await writeFile(join(outDir, POLICY_FILE), contentSecurityPolicy(apiBaseUrl, hashes));
    },
  };
}
