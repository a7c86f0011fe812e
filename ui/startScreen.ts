import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import type { Plugin } from "vite";
import { StartScreen } from "./src/app/frame/StartScreen";

const EMPTY_ROOT = '<div id="root"></div>';

/** `html` with the start screen's markup inside its empty `#root`, where the app's first render replaces it. */
export function withStartScreen(html: string): string {
  if (!html.includes(EMPTY_ROOT)) throw new Error(`index.html has no ${EMPTY_ROOT} to put the start screen in`);
  return html.replace(EMPTY_ROOT, `<div id="root">${renderToStaticMarkup(createElement(StartScreen))}</div>`);
}

/** Writes the start screen into index.html, so that the window paints it before any of the page's scripts runs. */
export function startScreenInIndexHtml(): Plugin {
  return { name: "quillmere-start-screen", transformIndexHtml: withStartScreen };
}
