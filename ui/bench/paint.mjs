// How soon the sign-in screen is painted after navigation, in headless Chromium against ui/dist
// (run `npm run build` first). Each run uses a fresh browser profile, so nothing is cached.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "../e2e/browser.mjs";
import { serveDirectory } from "../e2e/staticServer.mjs";

const RUNS = 7;
const GOAL_MS = 1000;
const dist = join(dirname(fileURLToPath(import.meta.url)), "..", "dist");

// Runs in the page before its own script: notes the first contentful paint, and the first frame
// painted after the sign-in card exists.
function watchForSignInCard() {
  window.__firstContentfulPaint = new Promise((resolve) => {
    new PerformanceObserver((list) => {
      const entry = list.getEntriesByName("first-contentful-paint")[0];
      if (entry) resolve(entry.startTime);
    }).observe({ type: "paint", buffered: true });
  });
  window.__signInPaintedAt = new Promise((resolve) => {
    const settle = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
    const observer = new MutationObserver(() => {
      if (!document.querySelector(".login-card")) return;
      observer.disconnect();
      settle();
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

async function measureOnce(url) {
  const browser = await launchChromium();
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    // Let the freshly started browser settle first, so that its own start-up work is not counted.
    await page.goto("about:blank");
    await page.waitForTimeout(1000);
    await page.addInitScript(watchForSignInCard);
    await page.goto(url);
    const signInCard = await page.evaluate(() => window.__signInPaintedAt);
    const firstContentfulPaint = await page.evaluate(() => window.__firstContentfulPaint);
    return { signInCard, firstContentfulPaint };
  } finally {
    await browser.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await serveDirectory(dist);
try {
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await measureOnce(`${server.url}/`));
  const card = median(runs.map((run) => run.signInCard));
  const fcp = median(runs.map((run) => run.firstContentfulPaint));
  console.log(`first contentful paint: median ${fcp.toFixed(0)} ms over ${RUNS} runs`);
  console.log(`sign-in card painted:   median ${card.toFixed(0)} ms (goal ≤ ${GOAL_MS} ms)`);
  console.log(`all runs (card): ${runs.map((run) => run.signInCard.toFixed(0)).join(", ")} ms`);
  if (card > GOAL_MS) process.exitCode = 1;
} finally {
  await server.close();
}
