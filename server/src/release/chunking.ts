import { createHash } from "node:crypto";
import { open } from "node:fs/promises";

/**
 * Content-defined chunks of release files, for launchers that update a changed file from the parts they already
 * hold: FastCDC over a 32-bit gear hash with normalised chunking (level 2). The launcher cuts its old files with
 * the parameters an index records, so the cuts here and there must agree byte for byte; a shared fixture
 * (tests/fixtures/chunking.json) holds both to the same answer.
 */
export interface ChunkingParameters {
  minBytes: number;
  averageBytes: number;
  maxBytes: number;
}

/** About 64 KiB on average: small enough that an edit costs little, large enough that the index stays small. */
export const CHUNKING: ChunkingParameters = { minBytes: 16 * 1024, averageBytes: 64 * 1024, maxBytes: 256 * 1024 };

export interface Chunk {
  length: number;
  sha256: Buffer;
}

/** One word per byte value: the first four bytes (big-endian) of the SHA-256 of that single byte. */
const GEAR = Uint32Array.from({ length: 256 }, (_, value) =>
  createHash("sha256").update(Buffer.of(value)).digest().readUInt32BE(0),
);

/** The hash shifts one bit left per byte, so its high bits depend on the most bytes: masks take those. */
const highBits = (count: number) => (count === 0 ? 0 : (0xffffffff << (32 - count)) >>> 0);

/** The length of the chunk that starts `data`, which holds at least `maxBytes` or else all that is left. */
export function firstChunkLength(data: Uint8Array, parameters: ChunkingParameters = CHUNKING): number {
  let end = data.length;
  if (end <= parameters.minBytes) return end;
  if (end > parameters.maxBytes) end = parameters.maxBytes;
  const averageBits = Math.log2(parameters.averageBytes);
  const strictMask = highBits(averageBits + 2);
  const looseMask = highBits(averageBits - 2);
  const normalEnd = Math.min(end, parameters.averageBytes);
  let hash = 0;
  let i = parameters.minBytes;
  for (; i < normalEnd; i++) {
    hash = ((hash << 1) + GEAR[data[i]]) >>> 0;
    if ((hash & strictMask) === 0) return i + 1;
  }
  for (; i < end; i++) {
    hash = ((hash << 1) + GEAR[data[i]]) >>> 0;
    if ((hash & looseMask) === 0) return i + 1;
  }
  return end;
}

/** Every chunk of `data` with its SHA-256. */
export function chunkBytes(data: Uint8Array, parameters: ChunkingParameters = CHUNKING): Chunk[] {
  const chunks: Chunk[] = [];
  for (let offset = 0; offset < data.length;) {
    const length = firstChunkLength(data.subarray(offset), parameters);
    chunks.push({
      length,
      sha256: createHash("sha256")
        .update(data.subarray(offset, offset + length))
        .digest(),
    });
    offset += length;
  }
  return chunks;
}

/** Every chunk of a file, read front to back a few maximum chunks at a time, never whole. */
export async function chunkFile(file: string, parameters: ChunkingParameters = CHUNKING): Promise<Chunk[]> {
  const handle = await open(file, "r");
  try {
    const buffer = Buffer.alloc(Math.max(4 * parameters.maxBytes, 4 << 20));
    const chunks: Chunk[] = [];
    let filled = 0;
    let atEnd = false;
    while (!atEnd || filled > 0) {
      while (!atEnd && filled < buffer.length) {
        const { bytesRead } = await handle.read(buffer, filled, buffer.length - filled, null);
        if (bytesRead === 0) atEnd = true;
        filled += bytesRead;
      }
      let start = 0;
      while (start < filled && (atEnd || filled - start >= parameters.maxBytes)) {
        const rest = buffer.subarray(start, filled);
        const length = firstChunkLength(rest, parameters);
        chunks.push({ length, sha256: createHash("sha256").update(rest.subarray(0, length)).digest() });
        start += length;
      }
      buffer.copyWithin(0, start, filled);
      filled -= start;
    }
    return chunks;
  } finally {
    await handle.close();
  }
}

const MAGIC = Buffer.from("QMCHUNKS", "latin1");
const FORMAT = 1;
const HEADER_BYTES = 8 + 4 * 4 + 8 + 32 + 4;
const CHUNK_BYTES = 4 + 32;

/**
 * The chunk index the launcher reads (binary, little-endian): "QMCHUNKS", u32 format (1), u32 minimum, u32
 * average, u32 maximum, u64 file size, 32-byte file SHA-256, u32 chunk count, then per chunk: u32 length,
 * 32-byte SHA-256. Offsets follow from the lengths, so the chunks cannot overlap or leave gaps.
 */
export function encodeChunkIndex(
  file: { size: number; sha256: string },
  chunks: Chunk[],
  parameters: ChunkingParameters = CHUNKING,
): Buffer {
  const out = Buffer.alloc(HEADER_BYTES + CHUNK_BYTES * chunks.length);
  MAGIC.copy(out, 0);
  out.writeUInt32LE(FORMAT, 8);
  out.writeUInt32LE(parameters.minBytes, 12);
  out.writeUInt32LE(parameters.averageBytes, 16);
  out.writeUInt32LE(parameters.maxBytes, 20);
  out.writeBigUInt64LE(BigInt(file.size), 24);
  Buffer.from(file.sha256, "hex").copy(out, 32);
  out.writeUInt32LE(chunks.length, 64);
  chunks.forEach((chunk, i) => {
    const at = HEADER_BYTES + CHUNK_BYTES * i;
    out.writeUInt32LE(chunk.length, at);
    chunk.sha256.copy(out, at + 4);
  });
  return out;
}
