import "@/styles/global.css";

/**
 * Resolves once the start screen has had its frame: after the next rendering update, or at once when the page is
 * hidden, as it gets no frames then and there is nothing to show first.
 */
function afterStartScreenPainted(): Promise<void> {
  return new Promise((resolve) => {
    if (document.visibilityState === "hidden") return resolve();
    document.addEventListener("visibilitychange", () => resolve(), { once: true });
    requestAnimationFrame(() => setTimeout(resolve));
  });
}

// The app's script is fetched and compiled only once the start screen is on the window: compiling it keeps the web
// process busy for tens of milliseconds, in which the window would otherwise stay blank.
void afterStartScreenPainted()
  .then(() => import("@/app/mount"))
  .then(({ mountApp }) => mountApp(document.getElementById("root")!));
