import type { IncomingMessage, ServerResponse } from "node:http";
import { isIPv6 } from "node:net";
import type { ErrorBody, ErrorReason } from "@quillmere/common/records";

/** A failed operation, answered with its status and an error body. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly headers: Record<string, string>;
  readonly reason: ErrorReason | undefined;

  constructor(
    status: number,
    code: string,
    message: string,
    headers: Record<string, string> = {},
    reason?: ErrorReason,
  ) {
    super(message);
    this.status = status;
    this.code = code;
    this.headers = headers;
    this.reason = reason;
  }
}

export const badRequest = (message: string, reason?: ErrorReason) =>
  new ApiError(400, "bad_request", message, {}, reason);
export const unauthorized = (message: string) => new ApiError(401, "unauthorized", message);
export const forbidden = (message: string) => new ApiError(403, "forbidden", message);
export const notFound = (message: string) => new ApiError(404, "not_found", message);
export const conflict = (message: string, reason?: ErrorReason) => new ApiError(409, "conflict", message, {}, reason);

export interface ApiRequest {
  params: Record<string, string>;
  query: URLSearchParams;
  body: unknown;
  headers: IncomingMessage["headers"];
  /** The client's address as the limits per client count it: see `clientNetwork`. */
  clientNetwork: string;
}

/** What a handler answers: a value is sent as JSON with 200, undefined as 204. */
export type Handler = (request: ApiRequest) => unknown | Promise<unknown>;

interface Route {
  method: string;
  segments: string[];
  handler: Handler;
}

const MAX_BODY_BYTES = 64 * 1024;

export class Router {
  private readonly routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler) {
    this.routes.push({ method, segments: pattern.split("/").slice(1), handler });
  }

  /** Finds the handler for a path; literal segments win over parameters, so "/players/blocked" is no player id. */
  match(
    method: string,
    pathname: string,
  ): { handler: Handler; params: Record<string, string> } | "wrong_method" | null {
    const parts = pathname.split("/").slice(1);
    let best: { route: Route; params: Record<string, string>; literals: number } | null = null;
    let pathKnown = false;
    for (const route of this.routes) {
      if (route.segments.length !== parts.length) continue;
      const params: Record<string, string> = {};
      let literals = 0;
      let matches = true;
      for (let i = 0; i < parts.length && matches; i += 1) {
        const segment = route.segments[i]!;
        if (segment.startsWith(":")) {
          const value = decodeSegment(parts[i]!);
          if (value === null || value === "") matches = false;
          else params[segment.slice(1)] = value;
        } else if (segment === parts[i]) {
          literals += 1;
        } else {
          matches = false;
        }
      }
      if (!matches) continue;
      pathKnown = true;
      if (route.method !== method) continue;
      if (best === null || literals > best.literals) best = { route, params, literals };
    }
    if (best) return { handler: best.route.handler, params: best.params };
    return pathKnown ? "wrong_method" : null;
  }
}

function decodeSegment(raw: string): string | null {
  try {
    return decodeURIComponent(raw);
  } catch {
    return null;
  }
}

export async function readJsonBody(request: IncomingMessage): Promise<unknown> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    size += (chunk as Buffer).length;
    if (size > MAX_BODY_BYTES) throw new ApiError(413, "bad_request", "The request body is larger than 64 KiB.");
    chunks.push(chunk as Buffer);
  }
  if (size === 0) return undefined;
  try {
    return JSON.parse(Buffer.concat(chunks).toString("utf8"));
  } catch {
    throw badRequest("The request body is not valid JSON.");
  }
}

export function sendJson(response: ServerResponse, status: number, value: unknown) {
  const text = JSON.stringify(value);
  response.writeHead(status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
    "Cache-Control": "no-store",
  });
  response.end(text);
}

export function sendError(response: ServerResponse, error: ApiError) {
  const body: ErrorBody = { error: error.code, message: error.message, ...(error.reason && { reason: error.reason }) };
  for (const [name, value] of Object.entries(error.headers)) response.setHeader(name, value);
  if (error.status === 401) response.setHeader("WWW-Authenticate", "Bearer");
  sendJson(response, error.status, body);
}

/** Reads named members of a JSON object body, each checked with a clear message naming the member. */
export class Fields {
  private readonly body: Record<string, unknown>;

  constructor(body: unknown) {
    if (typeof body !== "object" || body === null || Array.isArray(body)) {
      throw badRequest("The request body must be a JSON object.");
    }
    this.body = body as Record<string, unknown>;
  }

  has(name: string): boolean {
    return this.body[name] !== undefined;
  }

  /** A text member, trimmed unless asked otherwise, between `min` and `max` characters. */
  text(name: string, { min = 1, max = 200, trim = true } = {}): string {
    const raw = this.body[name];
    if (typeof raw !== "string") throw badRequest(`"${name}" must be a text.`);
    const value = trim ? raw.trim() : raw;
    const length = [...value].length;
    if (length < min) {
      throw badRequest(min === 1 ? `"${name}" must not be empty.` : `"${name}" must have at least ${min} characters.`);
    }
    if (length > max) throw badRequest(`"${name}" must have at most ${max} characters.`);
    return value;
  }

  optionalText(name: string, options: { max?: number } = {}): string | null {
    const raw = this.body[name];
    if (raw === undefined || raw === null) return null;
    const value = this.text(name, { min: 0, ...options });
    return value === "" ? null : value;
  }

  oneOf<T extends string>(name: string, allowed: readonly T[], fallback?: T): T {
    const raw = this.body[name];
    if (raw === undefined && fallback !== undefined) return fallback;
    if (typeof raw !== "string" || !allowed.includes(raw as T)) {
      throw badRequest(`"${name}" must be one of ${allowed.map((value) => `"${value}"`).join(", ")}.`);
    }
    return raw as T;
  }
}

/** `Fields` over a body that may be absent, for operations whose members all have defaults. */
export function optionalFields(body: unknown): Fields {
  return new Fields(body ?? {});
}

/** The address as written by Node for an IPv4 peer of a dual-stack socket, without its IPv6 prefix. */
function plainAddress(address: string): string {
  return address.startsWith("::ffff:") ? address.slice("::ffff:".length) : address;
}

/**
 * The address a request comes from. A request from a trusted proxy comes from the address that proxy names in
 * X-Forwarded-For: the last one there that is not itself a trusted proxy, since whatever stands before it was
 * written by the client and proves nothing. From anyone else the header is ignored.
 */
export function clientAddress(request: IncomingMessage, trustedProxies: ReadonlySet<string>): string {
  let address = plainAddress(request.socket.remoteAddress ?? "unknown");
  if (!trustedProxies.has(address)) return address;
  const hops = String(request.headers["x-forwarded-for"] ?? "")
    .split(",")
    .map((hop) => plainAddress(hop.trim()))
    .filter((hop) => hop !== "");
  for (let hop = hops.pop(); hop !== undefined; hop = hops.pop()) {
    address = hop;
    if (!trustedProxies.has(hop)) break;
  }
  return address;
}

/**
 * What the limits per client count an address under: an IPv4 address as it is, and an IPv6 address by its /64,
 * since a subscriber is usually handed a whole /64 and could otherwise take a fresh address for every attempt.
 * An IPv4 address written as IPv6 (`::ffff:a.b.c.d`) is that IPv4 address, and a zone id names no other host.
 */
export function clientNetwork(address: string): string {
  const withoutZone = address.replace(/%.*$/, "");
  if (!isIPv6(withoutZone)) return address;
  const groups = ipv6Groups(withoutZone);
  if (groups.slice(0, 5).every((group) => group === 0) && groups[5] === 0xffff) {
    return [groups[6]! >> 8, groups[6]! & 0xff, groups[7]! >> 8, groups[7]! & 0xff].join(".");
  }
  return `${groups
    .slice(0, 4)
    .map((group) => group.toString(16))
    .join(":")}::/64`;
}

/** The eight 16-bit groups of a valid IPv6 address, in any of its written forms. */
function ipv6Groups(address: string): number[] {
  const hexOnly = address.replace(/(\d+)\.(\d+)\.(\d+)\.(\d+)$/, (_, a, b, c, d) =>
    [(Number(a) << 8) | Number(b), (Number(c) << 8) | Number(d)].map((group) => group.toString(16)).join(":"),
  );
  const [head, tail] = hexOnly.split("::");
  const parse = (part: string | undefined) => (part ? part.split(":").map((group) => parseInt(group, 16)) : []);
  const front = parse(head);
  if (tail === undefined) return front;
  const back = parse(tail);
  return [...front, ...Array<number>(8 - front.length - back.length).fill(0), ...back];
}
