import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import importPlugin from "eslint-plugin-import";
import tseslint from "typescript-eslint";

export default defineConfig(
  { ignores: ["node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  importPlugin.flatConfigs.typescript,
  {
    rules: {
      "import/no-cycle": "error",
      "import/no-duplicates": "error",
      "import/no-self-import": "error",
      "import/no-restricted-paths": [
        "error",
        {
          zones: [
            {
              target: "./src",
              from: ["../server", "../ui"],
              message: "The page and the server both build on these records; they never reach back into either.",
            },
            {
              target: "./src/records.ts",
              from: "./src/content.ts",
              message: "Records are the wire's shapes; the published content is written in them, not the other way.",
            },
          ],
        },
      ],
    },
  },
);
