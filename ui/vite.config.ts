/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { cjkFontFaceInStyleSheet } from "./cjkFontFace";
import { contentSecurityPolicyFile } from "./contentSecurityPolicy";
import { startScreenInIndexHtml } from "./startScreen";

// The same build setting as the native side: empty means "no backend", and the page then runs on its mock.
const apiBaseUrl = process.env.API_BASE_URL ?? "";

export default defineConfig({
  plugins: [react(), startScreenInIndexHtml(), contentSecurityPolicyFile(apiBaseUrl)],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  define: {
    __API_BASE_URL__: JSON.stringify(apiBaseUrl),
  },
  css: {
    postcss: { plugins: [cjkFontFaceInStyleSheet()] },
  },
  build: {
    outDir: "dist",
    assetsDir: "assets",
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "contentSecurityPolicy.test.ts", "startScreen.test.ts", "cjkFontFace.test.ts"],
    css: false,
    globals: true,
    // Fake-timer tests step through long countdowns; on a loaded two-core machine vitest's 5 s default fails
    // them for the machine's sake, not the page's.
    testTimeout: 30_000,
  },
});
