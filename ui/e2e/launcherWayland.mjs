// The launcher that players run, drawing through GDK's Wayland backend in a headless weston with no X display to
// fall back on: its sign-in page shows and has the bridge, its window gives the compositor the application id as its
// app id, and it is saved as e2e/output/webkit-wayland-01-login.png. Exits with status 1 on the first failure.
import { shown } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

// Generous: WebKit starts its processes on a compositor that draws in software, on a machine that may be busy.
const TIMEOUT_MS = 30_000;

await runScenario("webkit-wayland", { launcher: true }, async ({ openLauncher }) => {
  const { driver, shot, output } = await openLauncher("", { windowSystem: "wayland" });

  await shown(driver, ".login-card", TIMEOUT_MS);
  check(await driver.executeScript("return typeof window.__QUILLMERE__"), "the page should have the launcher's bridge");
  await driver.sleep(1500); // let the maze carve a little so the screenshot shows it
  await shot("webkit-wayland-01-login");
  const appIds = [...output().matchAll(/xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/g)].map((match) => match[1]);
  check(appIds.length > 0 && appIds.every((id) => id === "com.quillmere.launcher"), `app ids: ${appIds.join(", ")}`);
});
