import {
  DEFAULT_EXPIRY_DAYS,
  ReleaseError,
  buildRelease,
  readSigningKey,
  releaseSequence,
} from "../release/release.ts";
import { fail, parseCommandLine, userPath } from "./options.ts";

const USAGE = `Usage: quillmere-release --source DIR --out DIR --version VERSION --public-url URL
       [--channel live] [--notes TEXT] [--released-at ISO-TIME] [--signing-key KEY.pem]
       [--previous DIR] [--sequence N] [--expires DAYS]

Copies every file under --source into the new release folder --out, with the manifest at client/manifest and
the files under client/files/. File URLs in the manifest start with --public-url: the base URL at which --out
will be published (the launcher's API_BASE_URL when the backend serves it).

With --signing-key (an Ed25519 private key in PKCS#8 PEM, as \`openssl genpkey -algorithm ed25519\` writes it)
the manifest's signature is written beside it at client/manifest.sig; launchers built with the matching
MANIFEST_PUBLIC_KEY refuse a manifest without a valid one.

Launchers refuse a manifest whose --sequence is below that of the release they installed, and one that has
expired: --sequence defaults to the sequence of the release folder --previous plus one, or without it to the
release time in seconds; the manifest expires --expires days after it is written (default ${DEFAULT_EXPIRY_DAYS}),
so publish a new one before then.`;

const values = parseCommandLine(
  {
    source: { type: "string" },
    out: { type: "string" },
    version: { type: "string" },
    "public-url": { type: "string" },
    channel: { type: "string", default: "live" },
    notes: { type: "string" },
    "released-at": { type: "string" },
    "signing-key": { type: "string" },
    previous: { type: "string" },
    sequence: { type: "string" },
    expires: { type: "string" },
    help: { type: "boolean", default: false },
  },
  USAGE,
);
for (const required of ["source", "out", "version", "public-url"] as const) {
  if (!values[required]) fail(`--${required} is required\n\n${USAGE}`);
}

/** A whole number as the user typed it, or a failure that names the option. */
function wholeNumber(option: string, text: string | undefined): number | undefined {
  if (text === undefined) return undefined;
  const value = Number(text);
  if (!/^[0-9]+$/.test(text) || !Number.isSafeInteger(value)) fail(`--${option} must be a whole number, not "${text}"`);
  return value;
}

try {
  let sequence = wholeNumber("sequence", values.sequence);
  if (values.previous !== undefined) {
    const previous = await releaseSequence(userPath(values.previous));
    if (sequence !== undefined && sequence <= previous) {
      fail(`--sequence ${sequence} must be above the previous release's sequence ${previous}`);
    }
    sequence ??= previous + 1;
  }
  const signingKey = values["signing-key"] ? await readSigningKey(userPath(values["signing-key"])) : undefined;
  const manifest = await buildRelease(userPath(values.source!), userPath(values.out!), {
    version: values.version!,
    channel: values.channel,
    notes: values.notes,
    publicUrl: values["public-url"]!,
    releasedAt: values["released-at"],
    sequence,
    expiresInDays: wholeNumber("expires", values.expires),
    signingKey,
  });
  console.log(
    `release ${manifest.version} (sequence ${manifest.sequence}, expires ${manifest.expires}): ` +
      `${manifest.files.length} files, ${manifest.totalSize} bytes in ${values.out}`,
  );
} catch (error) {
  if (error instanceof ReleaseError || (error as NodeJS.ErrnoException).code) fail((error as Error).message);
  throw error;
}
