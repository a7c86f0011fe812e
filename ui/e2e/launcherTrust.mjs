// End-to-end check of the launcher's trust rules, through WebDriver, on the page's mock: frames that the page
// did not make, of every kind, reach no native code, whatever they try; the page cannot be navigated away from;
// only a player's click on a web link hands the address to the system's browser; and without --automation the
// launcher cannot be driven at all. A web server on loopback
// stands for everything outside the page: it must never be asked for anything. Screenshots go to
// e2e/output/webkit-trust-*.png. Exits with status 1 on the first failure.
import { createServer } from "node:http";
import { signInDriven, skipWelcomeTourDriven } from "./account.mjs";
import { onCleanUp } from "./cleanup.mjs";
import { clickWhenShown, isPageAddress, pathname, shown } from "./launcher.mjs";
import { check, runScenario } from "./runner.mjs";

const TIMEOUT_MS = 30_000;
// How long the frames get to load and try everything before their reports are read.
const FRAMES_SETTLE_MS = 3_000;

/** A web server of another origin that notes every request and answers each with a page that attacks. */
async function startOutsideServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(`<!doctype html><script>(${attack})("cross-origin")</script>`);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  onCleanUp(() => new Promise((resolve) => server.close(resolve)));
  return { url: `http://127.0.0.1:${server.address().port}`, requests };
}

/**
 * What a frame's own content runs: every way into native code that a document can try, reported to the top
 * document. Sent into frames as source, so it uses nothing from this module.
 */
function attack(kind) {
  const call = (id) => JSON.stringify({ id, command: "patcher_launch", args: {} });
  const tried = { kind, ownBridge: typeof window.__QUILLMERE__ };
  try {
    window.parent.__QUILLMERE__.invoke("patcher_launch");
    tried.parentBridge = "called";
  } catch {
    tried.parentBridge = "refused";
  }
  try {
    const channel = window.webkit.messageHandlers.quillmere;
    channel.postMessage(call("frame-1"));
    channel.postMessage("0".repeat(64) + call("frame-2"));
    tried.channel = "posted";
  } catch {
    tried.channel = "absent";
  }
  window.parent.postMessage({ trustReport: tried }, "*");
}

/** Adds one frame of each kind to the page; their content runs `attack`. Runs in the page. */
function addFrames(attackSource, outsideUrl) {
  const content = (kind) => `<!doctype html><script>(${attackSource})(${JSON.stringify(kind)})</script>`;
  const add = (kind, set) => {
    const frame = document.createElement("iframe");
    frame.dataset.kind = kind;
    // In a row over the page, so that the screenshot shows what each one shows.
    const left = 270 + document.querySelectorAll("iframe[data-kind]").length * 165;
    frame.style.cssText = `position:fixed;left:${left}px;top:420px;width:150px;height:110px;z-index:99999;border:2px solid #f0a`;
    set(frame);
    document.body.append(frame);
  };
  add("srcdoc", (frame) => (frame.srcdoc = content("srcdoc")));
  add("sandboxed", (frame) => {
    frame.sandbox = "allow-scripts";
    frame.srcdoc = content("sandboxed");
  });
  add("data", (frame) => (frame.src = `data:text/html,${encodeURIComponent(content("data"))}`));
  add("blob", (frame) => (frame.src = URL.createObjectURL(new Blob([content("blob")], { type: "text/html" }))));
  add("cross-origin", (frame) => (frame.src = `${outsideUrl}/framed`));
  // The page's own document would run the page's own code, but must not get the bridge in a frame either.
  add("page", (frame) => (frame.src = "quillmere://localhost/home"));
}

await runScenario(
  "webkit-trust",
  // WebKit notes each framed address that the page's policy refused, as it should.
  {
    launcher: true,
    expectedConsoleErrors: [/ Refused to load \S+ because it does not appear in the frame-src directive /],
  },
  async ({ openLauncher }) => {
    const outside = await startOutsideServer();
    const { driver, shot, openedInBrowser } = await openLauncher();
    await shown(driver, ".login-card", TIMEOUT_MS);
    await signInDriven(driver, { email: "trust@quillmere.test" }, TIMEOUT_MS);
    await skipWelcomeTourDriven(driver, TIMEOUT_MS);

    // The top document counts every launch that native code announces, and collects what the frames report.
    // Its own call shows that a launch from anywhere would be counted.
    await driver.executeScript(() => {
      window.__trust = { launches: 0, reports: [] };
      window.__QUILLMERE__.listen("patcher:launch", () => (window.__trust.launches += 1));
      window.addEventListener(
        "message",
        (event) => event.data?.trustReport && window.__trust.reports.push(event.data.trustReport),
      );
      return window.__QUILLMERE__.invoke("patcher_launch");
    });
    const launches = () => driver.executeScript(() => window.__trust.launches);
    await driver.wait(async () => (await launches()) === 1, TIMEOUT_MS, "the page's own launch was not announced");

    await driver.executeScript(addFrames, attack.toString(), outside.url);
    await driver.sleep(FRAMES_SETTLE_MS);
    await shot("webkit-trust-01-frames");
    const reports = await driver.executeScript(() => window.__trust.reports);
    for (const report of reports) {
      check(report.ownBridge === "undefined", `the ${report.kind} frame has a bridge of its own`);
      check(report.parentBridge === "refused", `the ${report.kind} frame reached the page's bridge`);
    }

    // Inside each frame, the driver tries the channel itself: with no key, and with the key the frame cannot know.
    const frames = await driver.findElements({ css: "iframe[data-kind]" });
    check(frames.length === 6, `six frames should have been added, not ${frames.length}`);
    for (const frame of frames) {
      const kind = await frame.getAttribute("data-kind");
      await driver.switchTo().frame(frame);
      const inside = await driver.executeScript(() => {
        const call = JSON.stringify({ id: "driver", command: "patcher_launch", args: {} });
        window.webkit?.messageHandlers?.quillmere?.postMessage(call);
        return {
          bridge: typeof window.__QUILLMERE__,
          native: typeof window.__QUILLMERE_NATIVE__,
          location: location.href,
        };
      });
      await driver.switchTo().defaultContent();
      check(
        inside.bridge === "undefined" && inside.native === "undefined",
        `the ${kind} frame (${inside.location}) has the bridge`,
      );
      // The page's policy refuses every framed address, its own included, and the shell every document made
      // in place (srcdoc): each frame stays the empty document it started as.
      check(inside.location === "about:blank", `the ${kind} frame should have loaded nothing, not ${inside.location}`);
    }
    await driver.sleep(1000);
    check((await launches()) === 1, `a frame launched the game: ${await launches()} launches announced`);
    check(outside.requests.length === 0, `a frame loaded from outside the page: ${outside.requests.join(", ")}`);

    // Away from the page: neither the driver, nor the page's script, nor a window of its own leaves it. The
    // driver waits for a load that never comes, so only briefly.
    await driver.manage().setTimeouts({ pageLoad: 3_000 });
    await driver.get(`${outside.url}/navigated`).catch(() => {});
    await driver.executeScript((url) => (window.location.href = `${url}/scripted`), outside.url);
    await driver.executeScript((url) => void window.open(`${url}/popup`), outside.url);
    await driver.sleep(1500);
    const here = await driver.getCurrentUrl();
    check(isPageAddress(here), `the launcher left its page for ${here}`);
    check((await driver.getAllWindowHandles()).length === 1, "the page opened a window");
    await shown(driver, ".shell", TIMEOUT_MS);
    check(outside.requests.length === 0, `the launcher loaded from outside the page: ${outside.requests.join(", ")}`);

    // Links that the page did not make, clicked by the player: a web address goes to the system's browser, in
    // the window or in a new one; other schemes go nowhere.
    const clickLink = async (href, target) => {
      await driver.executeScript(
        (href, target) => {
          const link = Object.assign(document.createElement("a"), {
            href,
            target,
            id: "injected-link",
            textContent: "a link the page did not make",
          });
          link.style.cssText =
            "position:fixed;left:400px;top:300px;z-index:99999;padding:12px;background:#fff;color:#000";
          document.body.append(link);
        },
        href,
        target,
      );
      await clickWhenShown(driver, "#injected-link", undefined, TIMEOUT_MS);
      await driver.executeScript(() => document.getElementById("injected-link")?.remove());
    };
    await clickLink(`${outside.url}/clicked-here`, "");
    await clickLink(`${outside.url}/clicked-blank`, "_blank");
    await clickLink("file:///etc/passwd", "");
    await clickLink("file:///etc/hostname", "_blank");
    await driver.wait(
      async () => (await openedInBrowser()).length >= 2,
      TIMEOUT_MS,
      "the web links did not reach the browser",
    );
    await driver.sleep(1000);
    const expected = [`${outside.url}/clicked-here`, `${outside.url}/clicked-blank`];
    check(
      JSON.stringify(await openedInBrowser()) === JSON.stringify(expected),
      `the browser should have been given ${expected.join(", ")}, not ${(await openedInBrowser()).join(", ")}`,
    );
    check(isPageAddress(await driver.getCurrentUrl()), `a click led the launcher to ${await driver.getCurrentUrl()}`);
    check((await pathname(driver)) === "/home", `the page should still be on /home, not ${await pathname(driver)}`);
    check(outside.requests.length === 0, `the launcher loaded from outside the page: ${outside.requests.join(", ")}`);
    check((await launches()) === 1, "something launched the game");
    await shot("webkit-trust-02-still-home");

    // The same build, started without --automation, cannot be driven at all.
    const unflagged = await openLauncher("unflagged", { args: [], sessionStartMs: 20_000 }).then(
      () => "driven",
      (error) => error.message,
    );
    check(/^no WebDriver session/.test(unflagged), `a launcher started without --automation: ${unflagged}`);
  },
);
