import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import importPlugin from "eslint-plugin-import";
import globals from "globals";
import tseslint from "typescript-eslint";

/**
 * The server's layers, from the top: the command line starts the app; the app opens the database and registers
 * the routes; a route reads the request and answers, through the data modules, which alone hold SQL and turn
 * rows into records. A layer never imports one above it, so that each can change without touching those below.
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
  {
    target: "./src/backend",
    from: "./src/backend/routes",
    message: "Only the app registers routes; a route file never imports another.",
  },
  {
    target: "./src/backend/data",
    from: "./src/backend",
    except: ["./data", "./db.ts", "./secrets.ts", "./catalogue.ts", "./progression.ts"],
    message: "Data modules answer values; requests, sessions and pushes belong to the layers above.",
  },
  {
    target: "./src/backend/db.ts",
    from: "./src",
    except: ["./backend/db.ts"],
    message: "The database sits at the bottom and imports nothing of the server's.",
  },
];

/** SQL is written in the data modules only, next to the rows it reads. */
const SQL_STATEMENT = "/^\\s*(SELECT|INSERT|UPDATE|DELETE|WITH)\\s/";
const noSqlOutsideData = [
  "error",
  ...["Literal[value", "TemplateElement[value.raw"].map((node) => ({
    selector: `${node}=${SQL_STATEMENT}]`,
    message: "SQL belongs in a data module under src/backend/data.",
  })),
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
    // The database itself and the push channel's LISTEN/NOTIFY speak SQL too, beneath the data modules.
    files: ["src/**/*.ts"],
    ignores: ["src/backend/data/**", "src/backend/db.ts", "src/backend/bus.ts"],
    rules: { "no-restricted-syntax": noSqlOutsideData },
  },
  {
    // Tests and the load run read the server's answers as loose JSON.
    files: ["test/**/*.ts", "bench/**/*.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
);
