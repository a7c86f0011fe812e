import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import "@/i18n";
import { sendStoredDownloadLimit } from "@/features/settings";
import { App } from "./App";

/** Renders the app into `container`; its first render replaces what the container held, the start screen. */
export function mountApp(container: HTMLElement): Root {
  // Before the first render, so that the patcher holds the player's limit before any install can start.
  sendStoredDownloadLimit();
  const root = createRoot(container);
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  return root;
}
