import { readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { StartScreen } from "./src/app/frame/StartScreen";
import { withStartScreen } from "./startScreen";

describe("withStartScreen", () => {
  it("puts the start screen into the page's empty root and changes nothing else", async () => {
    const html = await readFile(join(dirname(fileURLToPath(import.meta.url)), "index.html"), "utf8");
    const built = withStartScreen(html);
    const root = new DOMParser().parseFromString(built, "text/html").getElementById("root")!;

    expect(root.innerHTML).toBe(renderToStaticMarkup(createElement(StartScreen)));
    expect(built.replace(root.innerHTML, "")).toBe(html);
  });

  it("paints under the page's content security policy: no script, no inline style, and nothing to focus", () => {
    const startScreen = new DOMParser().parseFromString(withStartScreen('<div id="root"></div>'), "text/html");
    const root = startScreen.getElementById("root")!;

    const attributes = [...root.querySelectorAll("*")].flatMap((element) => element.getAttributeNames());
    expect(attributes.filter((name) => name === "style" || name.startsWith("on"))).toEqual([]);
    expect(root.querySelectorAll("script, style, a, button, input, select, textarea, [tabindex]")).toHaveLength(0);
    expect(root.firstElementChild!.getAttribute("aria-hidden")).toBe("true");
  });

  it("stops the build when the page has no empty root to put it in", () => {
    expect(() => withStartScreen('<div id="root"><p>old</p></div>')).toThrow('no <div id="root"></div>');
  });
});
