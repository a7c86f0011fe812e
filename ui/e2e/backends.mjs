// Where the page under test comes from: the build in ui/dist on its mock backend, or a build of its own that talks
// to a reference server, or to a hostile backend, started for the run. All are served on loopback and stopped at
// clean-up.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { onCleanUp, startProcess } from "./cleanup.mjs";
import { serveHostileBackend } from "./hostileBackend.mjs";
import { serverRoot, uiRoot } from "./paths.mjs";
import { serveDirectory } from "./staticServer.mjs";

async function serve(directory) {
  const server = await serveDirectory(directory);
  onCleanUp(server.close);
  return server.url;
}

/**
 * The page as `npm run build` left it in ui/dist; without a backend address it runs on its mock. `launcherBuild`
 * is what a launcher needs to be built around the same page.
 */
export async function serveMockBackend() {
  return { baseUrl: await serve(join(uiRoot, "dist")), launcherBuild: {} };
}

/**
 * Resolves with the demo server's base URL once it says it is listening (it picks a free port itself, --port 0),
 * and with `signals(name)`, which sends a signal to the server's whole process group. Its release names
 * `releaseUrl` as the files' address when there is one, else the server's own.
 */
async function startDemoServer(dataDir, pageOrigin, demoSizeMiB, releaseUrl) {
  const demo = startProcess("npm", [
    "--prefix",
    serverRoot,
    "run",
    "demo",
    "--",
    "--port",
    "0",
    "--data",
    dataDir,
    "--demo-size",
    String(demoSizeMiB),
    "--allow-origin",
    pageOrigin,
    ...(releaseUrl ? ["--public-url", releaseUrl] : []),
  ]);
  // A server frozen when the run ends is thawed first, so that it can take its stop.
  onCleanUp(async () => void signal("SIGCONT"));
  const signal = (name) => {
    try {
      process.kill(-demo.child.pid, name);
    } catch {}
  };
  return new Promise((resolve, reject) => {
    const lookForAddress = () => {
      const ready = /Quillmere demo on (http:\/\/127\.0\.0\.1:\d+)/.exec(demo.output());
      if (ready) resolve({ apiBaseUrl: ready[1], signal });
    };
    demo.child.stdout.on("data", lookForAddress);
    demo.child.stderr.on("data", lookForAddress);
    demo.exited.then(
      (code) => reject(new Error(`the demo server stopped (${code}) before it was ready:\n${demo.output()}`)),
      reject,
    );
  });
}

async function buildPage(outDir, apiBaseUrl) {
  const build = startProcess("npx", ["vite", "build", "--outDir", outDir], {
    cwd: uiRoot,
    env: { ...process.env, API_BASE_URL: apiBaseUrl },
  });
  const code = await build.exited;
  if (code !== 0) throw new Error(`the page build failed (${code}):\n${build.output()}`);
}

/**
 * A demo instance of the reference server with its data in `workDir` and a client release of `demoSizeMiB`, and a
 * build of the page that calls it. The page's server starts first, since the demo server must know the page's
 * origin to let it call (the launcher's own origin it lets call anyway). `stopServer()` freezes the server and
 * `resumeServer()` thaws it; `launcherBuild` is what a launcher needs to be built against the server and its
 * manifest key, around the same page. With `releaseUrl` the release's files are fetched from there, a stand-in
 * in front of the server, rather than from the server itself.
 */
export async function startReferenceBackend(workDir, { demoSizeMiB = 1, releaseUrl } = {}) {
  const distDir = join(workDir, "dist");
  const dataDir = join(workDir, "data");
  const baseUrl = await serve(distDir);
  const { apiBaseUrl, signal } = await startDemoServer(dataDir, baseUrl, demoSizeMiB, releaseUrl);
  await buildPage(distDir, apiBaseUrl);
  // The demo writes the key that signs its manifests before it listens.
  const manifestPublicKey = (await readFile(join(dataDir, "manifest-public-key"), "utf8")).trim();
  return {
    baseUrl,
    apiBaseUrl,
    stopServer: () => signal("SIGSTOP"),
    resumeServer: () => signal("SIGCONT"),
    launcherBuild: { apiBaseUrl, manifestPublicKey, pageDist: distDir },
  };
}

/** The hostile backend of hostileBackend.mjs, and a build of the page that calls it. */
export async function startHostileBackend(workDir) {
  const distDir = join(workDir, "dist");
  const baseUrl = await serve(distDir);
  const hostile = await serveHostileBackend(baseUrl);
  onCleanUp(hostile.close);
  await buildPage(distDir, hostile.url);
  return { baseUrl, apiBaseUrl: hostile.url, hostile };
}
