import assert from "node:assert/strict";
import { createCipheriv, createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { CHUNKING, chunkBytes, chunkFile, encodeChunkIndex } from "../src/release/chunking.ts";
import { temporaryDir } from "./helpers.ts";

/** Shared with the launcher's tests, which cut the same input and read the same index. */
const FIXTURE = JSON.parse(readFileSync(new URL("../../tests/fixtures/chunking.json", import.meta.url), "utf8")) as {
  input: { keyText: string; size: number; zeroedFrom: number; zeroedTo: number };
  parameters: typeof CHUNKING;
  index: string;
};

function fixtureInput(): Buffer {
  const { keyText, size, zeroedFrom, zeroedTo } = FIXTURE.input;
  const key = createHash("sha256").update(keyText).digest();
  const data = createCipheriv("aes-256-ctr", key, Buffer.alloc(16)).update(Buffer.alloc(size));
  return data.fill(0, zeroedFrom, zeroedTo);
}

describe("chunking", () => {
  test("cuts the shared fixture into the index the launcher reads, with the parameters it records", () => {
    assert.deepEqual(CHUNKING, FIXTURE.parameters);
    const input = fixtureInput();
    const sha256 = createHash("sha256").update(input).digest("hex");
    const index = encodeChunkIndex({ size: input.length, sha256 }, chunkBytes(input));
    assert.equal(index.toString("base64"), FIXTURE.index);
  });

  test("reading a file cuts as the bytes in memory, across the reading buffer's refills", async () => {
    const input = Buffer.concat([fixtureInput(), fixtureInput().subarray(0, 2_500_000), Buffer.alloc(300_000)]);
    const file = path.join(temporaryDir("chunking"), "data");
    writeFileSync(file, input);
    assert.deepEqual(await chunkFile(file), chunkBytes(input));
  });
});
