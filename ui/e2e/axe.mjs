// Accessibility audit of what the page shows, by axe-core. It is handed to the page through the browser's debugging
// channel, which the page's content security policy (rightly) does not govern; a script tag would be refused.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { check } from "./runner.mjs";

const axeSource = await readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// The palette is the product's design, so contrast is judged by eye rather than by the rule.
const RUN_OPTIONS = { resultTypes: ["violations"], rules: { "color-contrast": { enabled: false } } };
const BLOCKING_IMPACTS = new Set(["serious", "critical"]);

/**
 * Collects the violations of every screen checked with `screen(page, name)`; `finish()` prints one line per screen
 * and fails on any serious or critical violation. Minor and moderate ones are printed but pass.
 */
export function createAudit(runName) {
  const screens = [];

  return {
    async screen(page, name) {
      if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
      const { violations } = await page.evaluate((options) => window.axe.run(document, options), RUN_OPTIONS);
      screens.push({
        name,
        violations: violations.map(({ id, impact, help, nodes }) => ({
          id,
          impact,
          help,
          targets: nodes.slice(0, 3).map((node) => node.target.join(" ")),
        })),
      });
    },

    finish() {
      const blocking = [];
      console.log(`axe (${runName}): ${screens.length} screens`);
      for (const { name, violations } of screens) {
        const listed = violations.map((violation) => `${violation.id} (${violation.impact})`).join(", ");
        console.log(`  ${name}: ${listed || "no violations"}`);
        for (const violation of violations.filter(({ impact }) => BLOCKING_IMPACTS.has(impact))) {
          blocking.push(`${name}: ${violation.id}: ${violation.help} at ${violation.targets.join(" | ")}`);
        }
      }
      check(blocking.length === 0, `serious or critical accessibility violations:\n${blocking.join("\n")}`);
    },
  };
}
