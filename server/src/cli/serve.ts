import { createQuillmereServer } from "../app.ts";
import { SERVER_OPTIONS, allowedOrigins, fail, parseCommandLine, parsePort, userPath } from "./options.ts";

const USAGE = `Usage: npm --prefix server start -- --data DIR [--release DIR] [--port 8787] [--host 127.0.0.1]
       [--dev-payments] [--reset-link-base URL] [--allow-origin ORIGIN]...

Serves the game backend (data in DIR) and, with --release, the release folder built by quillmere-release.
--dev-payments credits credit packs at once instead of asking a payment provider.`;

const values = parseCommandLine(
  { ...SERVER_OPTIONS, release: { type: "string" }, "dev-payments": { type: "boolean", default: false } },
  USAGE,
);
if (!values.data) fail(`--data is required\n\n${USAGE}`);

const dataDir = userPath(values.data);
const { server } = createQuillmereServer({
  dataDir,
  releaseDir: values.release === undefined ? undefined : userPath(values.release),
  devPayments: values["dev-payments"],
  resetLinkBase: values["reset-link-base"],
  allowedOrigins: allowedOrigins(values["allow-origin"]),
});
server.listen(parsePort(values.port), values.host, () => {
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : values.port;
  console.log(`Quillmere server on http://${values.host}:${port} (data in ${dataDir})`);
});
