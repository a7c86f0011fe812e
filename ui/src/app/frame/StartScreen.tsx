import { TitleBarBrand } from "./TitleBarBrand";

/**
 * What the window shows from its first paint until the app's first render replaces it: the title bar with the brand
 * over the sign-in screen's background, nothing to read or press yet. It is written into index.html when the page is
 * built (startScreen.ts), so that it paints as soon as the document and the main style sheet are in, before any
 * script runs. The sign-in card comes with the app: drawn here too, its shadow and its wordmark's font made this
 * first paint so slow in software that the real card came later. Assistive technology skips this screen: it is
 * about to be replaced, and the screen that replaces it is what they should announce.
 */
export function StartScreen() {
  return (
    <div className="start-screen" aria-hidden="true">
      <header className="titlebar">
        <div className="titlebar-slot" />
        <TitleBarBrand />
      </header>
      <div className="app-body">
        <div className="login-root" />
      </div>
    </div>
  );
}
