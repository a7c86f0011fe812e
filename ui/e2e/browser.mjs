import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

/**
 * Debian's Chromium, headless, with a throwaway profile so that no run sees another's storage. The profile and
 * Chromium's own temporary files go in `workDir`, so that whoever removes that folder also removes what a browser
 * that was killed could not remove itself.
 */
export async function launchChromium(workDir = tmpdir()) {
  const profile = await mkdtemp(join(workDir, "quillmere-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    env: { ...process.env, TMPDIR: workDir },
    headless: true,
    viewport: { width: 1280, height: 800 },
    locale: "en-US",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
