// Where the page under test comes from: the build in ui/dist on its mock backend, or a build of its own that talks
// to a reference server, or to a hostile backend, started for the run. All are served on loopback and stopped at
// clean-up.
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

/** The page as `npm run build` left it in ui/dist; without a backend address it runs on its mock. */
export async function serveMockBackend() {
  return { baseUrl: await serve(join(uiRoot, "dist")) };
}

/** Resolves with the demo server's base URL once it says it is listening; it picks a free port itself (--port 0). */
async function startDemoServer(dataDir, pageOrigin) {
  const demo = startProcess("npm", [
    "--prefix", serverRoot, "run", "demo", "--",
    "--port", "0", "--data", dataDir, "--demo-size", "1", "--allow-origin", pageOrigin,
  ]);
  return new Promise((resolve, reject) => {
    const lookForAddress = () => {
      const ready = /Quillmere demo on (http:\/\/127\.0\.0\.1:\d+)/.exec(demo.output());
      if (ready) resolve(ready[1]);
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
 * A demo instance of the reference server with its data in `workDir`, and a build of the page that calls it. The
 * page's server starts first, since the demo server must know the page's origin to let it call.
 */
export async function startReferenceBackend(workDir) {
  const distDir = join(workDir, "dist");
  const baseUrl = await serve(distDir);
  const apiBaseUrl = await startDemoServer(join(workDir, "data"), baseUrl);
  await buildPage(distDir, apiBaseUrl);
  return { baseUrl, apiBaseUrl };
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
