import path from "node:path";
import { type ParseArgsConfig, parseArgs } from "node:util";
import { DEFAULT_ALLOWED_ORIGINS, DEFAULT_RESET_LINK_BASE } from "../app.ts";

/** Options shared by the commands that start a server. */
export const SERVER_OPTIONS = {
  port: { type: "string", default: "8787" },
  host: { type: "string", default: "127.0.0.1" },
  data: { type: "string" },
  "reset-link-base": { type: "string", default: DEFAULT_RESET_LINK_BASE },
  "allow-origin": { type: "string", multiple: true, default: [] as string[] },
  help: { type: "boolean", default: false },
} as const;

export function parseCommandLine<T extends NonNullable<ParseArgsConfig["options"]>>(options: T, usage: string) {
  try {
    const { values } = parseArgs<{ options: T; strict: true; allowPositionals: false }>({
      options,
      strict: true,
      allowPositionals: false,
    });
    if ((values as { help?: boolean }).help) {
      console.log(usage);
      process.exit(0);
    }
    return values;
  } catch (error) {
    fail(`${(error as Error).message}\n\n${usage}`);
  }
}

export function parsePort(text: string): number {
  const port = Number(text);
  if (!Number.isInteger(port) || port < 0 || port > 65535)
    fail(`--port must be a number from 0 to 65535, not "${text}"`);
  return port;
}

export function allowedOrigins(extra: string[]): string[] {
  return [...DEFAULT_ALLOWED_ORIGINS, ...extra];
}

export function fail(message: string): never {
  console.error(`error: ${message}`);
  process.exit(2);
}

/** A path as the user typed it: npm runs scripts inside the package, but relative paths mean the caller's folder. */
export function userPath(given: string): string {
  return path.resolve(process.env.INIT_CWD ?? process.cwd(), given);
}
