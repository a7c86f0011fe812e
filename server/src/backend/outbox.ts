import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

export interface OutgoingMail {
  to: string;
  subject: string;
  text: string;
}

/**
 * Stands in for a mail server: each message is one file in `<data>/outbox`, readable by the server's user only,
 * since reset messages carry a live token.
 */
export function deliverMail(dataDir: string, mail: OutgoingMail, sentAt: Date): string {
  const dir = path.join(dataDir, "outbox");
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const name = `${sentAt.toISOString().replace(/[:.]/g, "-")}-${randomBytes(4).toString("hex")}.eml`;
  const file = path.join(dir, name);
  const headerSafe = (value: string) => value.replace(/[\r\n]+/g, " ");
  const message = [
    `Date: ${sentAt.toUTCString()}`,
    "From: Quillmere <no-reply@quillmere.invalid>",
    `To: ${headerSafe(mail.to)}`,
    `Subject: ${headerSafe(mail.subject)}`,
    "Content-Type: text/plain; charset=utf-8",
    "",
    mail.text,
  ].join("\r\n");
  writeFileSync(file, message, { mode: 0o600, flag: "wx" });
  return file;
}
