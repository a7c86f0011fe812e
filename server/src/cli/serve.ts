import { createQuillmereServer } from "../app.ts";
import { SERVER_OPTIONS, allowedOrigins, fail, parseCommandLine, parsePort, userPath } from "./options.ts";

const USAGE = `Usage: npm --prefix server start -- --data DIR [--database postgres://...] [--release DIR] [--port 8787]
       [--host 127.0.0.1] [--dev-payments] [--reset-link-base URL] [--allow-origin ORIGIN]...
       [--trust-proxy ADDRESS]...

Serves the game backend (data in DIR) and, with --release, the release folder built by quillmere-release.
--database keeps the backend's data in PostgreSQL instead of SQLite in DIR; instances started with the same
database serve one game together. --trust-proxy names a reverse proxy in front of the server: requests from
it count under the client address it gives in X-Forwarded-For. --dev-payments credits credit packs at once
instead of asking a payment provider.`;

const values = parseCommandLine(
  {
    ...SERVER_OPTIONS,
    release: { type: "string" },
    database: { type: "string" },
    "trust-proxy": { type: "string", multiple: true, default: [] as string[] },
    "dev-payments": { type: "boolean", default: false },
  },
  USAGE,
);
if (!values.data) fail(`--data is required\n\n${USAGE}`);

const dataDir = userPath(values.data);
const database = values.database;
if (database !== undefined && !/^postgres(ql)?:\/\//.test(database)) {
  fail(`--database must be a postgres:// or postgresql:// URL, not "${database}"`);
}
const { server, close } = await createQuillmereServer({
  dataDir,
  database,
  releaseDir: values.release === undefined ? undefined : userPath(values.release),
  devPayments: values["dev-payments"],
  resetLinkBase: values["reset-link-base"],
  allowedOrigins: allowedOrigins(values["allow-origin"]),
  trustedProxies: values["trust-proxy"],
}).catch((error: Error) => fail(`the backend could not start: ${error.message}`));
// Stopping cleanly takes this instance's players offline at once for the other instances, and finishes mail.
for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.once(signal, () => {
    close().then(
      () => process.exit(0),
      (error: Error) => fail(`the backend did not stop cleanly: ${error.message}`),
    );
  });
}
server.listen(parsePort(values.port), values.host, () => {
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : values.port;
  console.log(`Quillmere server on http://${values.host}:${port} (data in ${dataDir})`);
});
