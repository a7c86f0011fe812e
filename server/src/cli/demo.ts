import { existsSync } from "node:fs";
import path from "node:path";
import { DEV_PAGE_ORIGIN, createQuillmereServer } from "../app.ts";
import {
  DEMO_DEFAULT_BYTES,
  DEMO_PUBLIC_KEY_FILE,
  DEMO_SIGNING_KEY_FILE,
  demoSigningKey,
  generateDemoRelease,
  retargetRelease,
} from "../release/demoRelease.ts";
import { MANIFEST_PATH } from "../release/release.ts";
import { SERVER_OPTIONS, allowedOrigins, fail, parseCommandLine, parsePort, userPath } from "./options.ts";

const USAGE = `Usage: npm --prefix server run demo -- --data DIR [--port 8787] [--host 127.0.0.1] [--demo-size MIB]
       [--reset-link-base URL] [--allow-origin ORIGIN]... [--public-url URL]

Starts the content server and the game backend together, with credit packs credited at once, answering pages
from the launcher and from the page's development server (${DEV_PAGE_ORIGIN}). The first run
generates a demo release of --demo-size MiB (default ${DEMO_DEFAULT_BYTES / 1024 / 1024}) in DIR/release, and
the Ed25519 key that signs it in DIR/${DEMO_SIGNING_KEY_FILE}; DIR/${DEMO_PUBLIC_KEY_FILE} holds the
MANIFEST_PUBLIC_KEY to build the launcher with. Password-reset e-mails land in DIR/outbox. The release's file
URLs start with the server's own address, or with --public-url when the files reach players through another
host in front of it.`;

const values = parseCommandLine(
  { ...SERVER_OPTIONS, "demo-size": { type: "string" }, "public-url": { type: "string" } },
  USAGE,
);
if (!values.data) fail(`--data is required\n\n${USAGE}`);
const demoMiB = values["demo-size"] === undefined ? DEMO_DEFAULT_BYTES / 1024 / 1024 : Number(values["demo-size"]);
if (!(demoMiB > 0)) fail(`--demo-size must be a positive number of MiB, not "${values["demo-size"]}"`);

const dataDir = userPath(values.data);
const releaseDir = path.join(dataDir, "release");
// Before the server listens, so that whoever waits for the public key can build while the release is made.
const signingKey = await demoSigningKey(dataDir).catch((error: Error) =>
  fail(`the demo signing key could not be prepared: ${error.message}`),
);
const { server } = await createQuillmereServer({
  dataDir,
  releaseDir,
  devPayments: true,
  resetLinkBase: values["reset-link-base"],
  allowedOrigins: allowedOrigins([DEV_PAGE_ORIGIN, ...values["allow-origin"]]),
});

async function announceRelease() {
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : values.port;
  const baseUrl = `http://${values.host}:${port}`;
  const publicUrl = values["public-url"] ?? baseUrl;
  try {
    const manifest = existsSync(path.join(releaseDir, MANIFEST_PATH))
      ? await retargetRelease(releaseDir, publicUrl, signingKey)
      : (console.log(`Generating a ${demoMiB} MiB demo release in ${releaseDir} ...`),
        await generateDemoRelease(releaseDir, {
          totalBytes: Math.round(demoMiB * 1024 * 1024),
          publicUrl,
          signingKey,
        }));
    console.log(
      `Quillmere demo on ${baseUrl}: release ${manifest.version}, ${manifest.files.length} files, ` +
        `${manifest.totalSize} bytes; backend data and outbox in ${dataDir}`,
    );
  } catch (error) {
    fail(`the demo release could not be prepared: ${(error as Error).message}`);
  }
}

server.listen(parsePort(values.port), values.host, () => void announceRelease());
