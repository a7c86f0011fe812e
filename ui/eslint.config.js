import js from "@eslint/js";
import boundaries from "eslint-plugin-boundaries";
import importPlugin from "eslint-plugin-import";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// The page's layers, lowest last: each may use the ones below it and never one above, so that a screen can be
// deleted without touching the frame's building blocks and a building block never learns which screen holds it.
const layers = [
  { type: "app", pattern: "src/app" },
  { type: "feature", pattern: "src/features/*", capture: ["name"] },
  { type: "component", pattern: "src/components" },
  { type: "lib", pattern: "src/lib" },
  { type: "i18n", pattern: "src/i18n" },
  { type: "styles", pattern: "src/styles" },
];

const below = {
  app: ["component", "lib", "i18n", "styles"],
  feature: ["component", "lib", "i18n"],
  component: ["lib", "i18n"],
  lib: ["i18n"],
  i18n: [],
  styles: [],
};

export default tseslint.config(
  { ignores: ["dist", "e2e/output"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    // tsc already refuses unused locals and parameters in the page; a `_` name says one is left out on purpose.
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { varsIgnorePattern: "^_", argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks, import: importPlugin, boundaries },
    settings: {
      "import/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import/resolver": { typescript: { project: "./tsconfig.json" } },
      "boundaries/elements": layers,
      "boundaries/include": ["src/**/*"],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import/no-cycle": "error",
      "import/no-duplicates": "error",
      "boundaries/dependencies": [
        "error",
        {
          default: "disallow",
          policies: [
            // Inside one element anything goes; the layers only govern what crosses between them.
            { allow: { dependency: { relationship: { to: "internal" } } } },
            ...Object.entries(below).map(([type, types]) => ({
              from: { element: { type } },
              allow: { to: { element: { types } } },
            })),
            // A feature is reached from outside only through its index.ts, which says what it offers.
            {
              from: { element: { types: ["app", "feature"] } },
              allow: { to: { element: { type: "feature", fileInternalPath: "index.ts" } } },
            },
          ],
        },
      ],
    },
  },
  {
    // Tests and their helpers assemble the whole page around what they check.
    files: ["src/**/*.test.{ts,tsx}", "src/test/**"],
    rules: { "boundaries/dependencies": "off" },
  },
  {
    // These scripts drive browsers: some of their functions run in the page they drive.
    files: ["*.{js,mjs,ts}", "e2e/**/*.mjs", "bench/**/*.{js,mjs}"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
    rules: { "no-empty": ["error", { allowEmptyCatch: true }] },
  },
);
