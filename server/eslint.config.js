import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import importPlugin from "eslint-plugin-import";
import globals from "globals";
import tseslint from "typescript-eslint";

/**
 * The server's layers, from the top: the command line starts the app; the app opens the database and registers
 * the routes. A layer never imports one above it, so that the command line can change without touching the rest.
 */
const layers = [
  {
    target: ["./src/app.ts", "./src/backend", "./src/release", "./src/content"],
    from: "./src/cli",
    message: "The command line sits on top: nothing below it imports it.",
  },
  {
    target: ["./src/backend", "./src/release", "./src/content"],
    from: "./src/app.ts",
    message: "Only the command line starts the app.",
  },
  {
    target: ["./src/release", "./src/content"],
    from: "./src/backend",
    message: "Publishing a release knows nothing of the game backend.",
  },
];

export default defineConfig(
  { ignores: ["node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  importPlugin.flatConfigs.typescript,
  {
    languageOptions: { globals: globals.node },
    rules: {
      "import/no-cycle": "error",
      "import/no-duplicates": "error",
      "import/no-self-import": "error",
      "import/no-restricted-paths": ["error", { zones: layers }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    // A promise nobody awaits loses its failure, and a request's work outlives its answer.
    files: ["src/**/*.ts"],
    languageOptions: { parserOptions: { projectService: true } },
    rules: {
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-misused-promises": "error",
    },
  },
  {
    // Tests and the load run read the server's answers as loose JSON.
    files: ["test/**/*.ts", "bench/**/*.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
);
