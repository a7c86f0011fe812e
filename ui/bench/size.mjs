// Gzipped size of the page's main script in ui/dist (run `npm run build` first).
import { readdir, readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const GOAL_KB = 250;
const assets = join(dirname(fileURLToPath(import.meta.url)), "..", "dist", "assets");
const scripts = (await readdir(assets)).filter((name) => name.endsWith(".js"));
const kb = (bytes) => (bytes / 1024).toFixed(1);

for (const name of scripts.sort()) {
  const bytes = await readFile(join(assets, name));
  const gzipped = gzipSync(bytes, { level: 9 }).length;
  const isMain = name.startsWith("index-");
  console.log(`${name}: ${kb(bytes.length)} KB, gzipped ${kb(gzipped)} KB${isMain ? ` (goal ≤ ${GOAL_KB} KB)` : ""}`);
  if (isMain && gzipped / 1024 > GOAL_KB) process.exitCode = 1;
}
