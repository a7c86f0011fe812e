import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
export const repoRoot = join(uiRoot, "..");
export const serverRoot = join(repoRoot, "server");
// The runner's own tests point this elsewhere, so that what they provoke never mixes with the real screenshots.
export const outputDir = process.env.E2E_OUTPUT_DIR ?? join(uiRoot, "e2e", "output");
