// Chinese in the launcher on a machine without CJK fonts: the system's fonts for Chinese, Japanese and Korean are
// hidden from it, so every CJK glyph it draws comes from the page's own font. The English sign-in screen never
// fetches that font; in Chinese two different characters draw two different glyphs, where the system's fonts
// draw one and the same box for both. Screenshots go to e2e/output/webkit-glyphs-*.png.
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { makeWorkDir } from "./cleanup.mjs";
import { clickWhenShown, shownWithText } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 30_000;
const PAGE_CJK_FAMILY = "Noto Sans SC";
const SIGN_IN_ZH = "登录";

/** A fontconfig setup with the machine's fonts, less every font that covers Chinese, Japanese or Korean. */
async function fontconfigWithoutCjk() {
  const folder = await makeWorkDir();
  const file = join(folder, "fonts.conf");
  const rejected = ["zh-cn", "zh-tw", "zh-hk", "ja", "ko"]
    .map((lang) => `<pattern><patelt name="lang"><string>${lang}</string></patelt></pattern>`)
    .join("");
  await writeFile(
    file,
    `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont>${rejected}</rejectfont></selectfont>
  <cachedir>${join(folder, "cache")}</cachedir>
</fontconfig>
`,
  );
  return file;
}

/** The status of the page's CJK face: "unloaded" until the page shows one of its characters. */
async function cjkFaceStatus(driver) {
  return driver.executeScript(
    `return [...document.fonts].find((face) => face.family.replace(/"/g, "") === arguments[0])?.status ?? "missing"`,
    PAGE_CJK_FAMILY,
  );
}

/**
 * Draws the first two characters of `css`'s text, each alone on a canvas, in the element's own font and in the
 * system's sans-serif, and tells which pairs came out alike and whether the page's font put ink down at all.
 */
async function drawnGlyphs(driver, css) {
  return driver.executeScript(
    `const element = document.querySelector(arguments[0]);
     return document.fonts.ready.then(() => {
       const [first, second] = [...element.textContent.trim()];
       const draw = (family, character) => {
         const canvas = document.createElement("canvas");
         canvas.width = canvas.height = 64;
         const context = canvas.getContext("2d");
         context.font = "48px " + family;
         context.textBaseline = "top";
         context.fillText(character, 8, 8);
         return context.getImageData(0, 0, 64, 64).data.filter((_, index) => index % 4 === 3).join(",");
       };
       const family = getComputedStyle(element).fontFamily;
       const page = [draw(family, first), draw(family, second)];
       return {
         characters: first + second,
         family,
         pageAlike: page[0] === page[1],
         pageInked: page.every((alpha) => /[1-9]/.test(alpha)),
         systemAlike: draw("sans-serif", first) === draw("sans-serif", second),
       };
     });`,
    css,
  );
}

await runScenario("webkit-glyphs", { launcher: true }, async ({ openLauncher }) => {
  const { driver, shot } = await openLauncher("", { env: { FONTCONFIG_FILE: await fontconfigWithoutCjk() } });

  await shownWithText(driver, ".login-tab.active", "Sign in", TIMEOUT_MS);
  await driver.executeScript("return document.fonts.ready.then(() => true)");
  const inEnglish = await cjkFaceStatus(driver);

  await clickWhenShown(driver, ".login-lang", "ZH", TIMEOUT_MS);
  await shownWithText(driver, ".login-tab.active", SIGN_IN_ZH, TIMEOUT_MS);
  const glyphs = await drawnGlyphs(driver, ".login-tab.active");
  await shot("webkit-glyphs-01-login-zh");
  check(glyphs.systemAlike, `the system's fonts should draw ${glyphs.characters} as one box: a CJK font is not hidden`);
  check(
    !glyphs.pageAlike && glyphs.pageInked,
    `the page's font (${glyphs.family}) should draw ${glyphs.characters} as two glyphs, not one box`,
  );
  check(inEnglish === "unloaded", `the English sign-in screen should not fetch the CJK font, but it is ${inEnglish}`);
  const inChinese = await cjkFaceStatus(driver);
  check(inChinese === "loaded", `the CJK font should be loaded once Chinese is shown, but it is ${inChinese}`);
});
