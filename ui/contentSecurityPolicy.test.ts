import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { POLICY_FILE, contentSecurityPolicy, contentSecurityPolicyFile, scriptHash } from "./contentSecurityPolicy";

const directive = (policy: string, name: string) => policy.split("; ").find((entry) => entry.split(" ")[0] === name);

describe("contentSecurityPolicy", () => {
  it.each([
    ["no backend", "", "connect-src 'self'"],
    ["an https backend", "https://api.example.com", "connect-src 'self' https://api.example.com wss://api.example.com"],
    [
      "an http backend with a port",
      "http://127.0.0.1:8787",
      "connect-src 'self' http://127.0.0.1:8787 ws://127.0.0.1:8787",
    ],
    [
      "a base URL with a path and query",
      "https://example.com:8443/api/v1/?x=1",
      "connect-src 'self' https://example.com:8443 wss://example.com:8443",
    ],
    ["a default port", "https://example.com:443/", "connect-src 'self' https://example.com wss://example.com"],
  ])("connects to the page's own origin and %s", (_, apiBaseUrl, expected) => {
    expect(directive(contentSecurityPolicy(apiBaseUrl, []), "connect-src")).toBe(expected);
  });

  it.each(["ftp://files.example", "not a url", "javascript:alert(1)"])("refuses the base URL %s", (apiBaseUrl) => {
    expect(() => contentSecurityPolicy(apiBaseUrl, [])).toThrow();
  });

  it("loads only the page's own files and embeds, submits and rebases nothing", () => {
    const hashes = [scriptHash("a"), scriptHash("b")];
    expect(contentSecurityPolicy("", hashes)).toBe(
      "default-src 'self'; " +
        `script-src 'self' ${hashes[0]} ${hashes[1]}; ` +
        "style-src 'self'; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; " +
        "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; " +
        "frame-ancestors 'none'",
    );
  });

  it("names a script by the Base64 SHA-256 of its bytes", () => {
    expect(scriptHash("alert(1)")).toBe("'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  });
});

describe("contentSecurityPolicyFile", () => {
  it("writes the policy beside the build with the hash of every script as written, in file-name order", async () => {
    const outDir = await mkdtemp(join(tmpdir(), "quillmere-policy-"));
    try {
      await mkdir(join(outDir, "assets"));
      // What is on disk counts, not the chunk's code as the bundle held it before the last rewrite.
      await writeFile(join(outDir, "assets/window-b.js"), "window();");
      await writeFile(join(outDir, "assets/index-a.js"), "index();");
      await writeFile(join(outDir, "assets/index-a.css"), "body {}");
      const bundle = {
        "assets/window-b.js": { type: "chunk", fileName: "assets/window-b.js", code: "stale" },
        "assets/index-a.css": { type: "asset", fileName: "assets/index-a.css" },
        "assets/index-a.js": { type: "chunk", fileName: "assets/index-a.js", code: "stale" },
      };
      const plugin = contentSecurityPolicyFile("https://api.example.com/v1");
      const writeBundle = plugin.writeBundle as (options: { dir: string }, bundle: unknown) => Promise<void>;
      await writeBundle({ dir: outDir }, bundle);
      expect(await readFile(join(outDir, POLICY_FILE), "utf8")).toBe(
        contentSecurityPolicy("https://api.example.com/v1", [scriptHash("index();"), scriptHash("window();")]),
      );
    } finally {
      await rm(outDir, { recursive: true, force: true });
    }
  });
});
