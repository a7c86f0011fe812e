import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after } from "node:test";
import pg from "pg";
import WebSocket from "ws";
import type { AuthResult } from "@quillmere/common/records";
import { DEFAULT_ALLOWED_ORIGINS, DEV_PAGE_ORIGIN, type ServerOptions, createQuillmereServer } from "../src/app.ts";
import { DEFAULT_LIMITS, type Limits } from "../src/backend/data/attemptLimiter.ts";
import { type Db, openPostgres, openSqlite } from "../src/backend/db.ts";

export function temporaryDir(prefix: string): string {
  const dir = mkdtempSync(path.join(tmpdir(), `quillmere-${prefix}-`));
  after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/**
 * The PostgreSQL server the API tests run against, as a URL to its maintenance database; without it they run on
 * SQLite. test/with-postgres.sh starts a private one and sets it.
 */
export const TEST_POSTGRES = process.env.QUILLMERE_TEST_POSTGRES || null;

/** A new, empty PostgreSQL database; answers its URL. It goes with the test server, which is thrown away whole. */
export async function temporaryDatabase(): Promise<string> {
  if (!TEST_POSTGRES) throw new Error("QUILLMERE_TEST_POSTGRES is not set");
  const name = `quillmere_test_${randomBytes(6).toString("hex")}`;
  const admin = new pg.Client({ connectionString: TEST_POSTGRES });
  await admin.connect();
  try {
    await admin.query(`CREATE DATABASE ${name}`);
  } finally {
    await admin.end();
  }
  const url = new URL(TEST_POSTGRES);
  url.pathname = `/${name}`;
  return url.href;
}

export interface Reply<T = any> {
  status: number;
  body: T;
  headers: Headers;
}

export interface TestServer {
  baseUrl: string;
  dataDir: string;
  /** The server's clock; tests move it forward instead of waiting. */
  clock: { now: number };
  call<T = any>(
    method: string,
    path: string,
    options?: { token?: string; body?: unknown; rawBody?: string },
  ): Promise<Reply<T>>;
  /** Registers a player and answers their token and user. */
  register(username: string, password?: string): Promise<AuthResult & { email: string }>;
  /** Makes two registered players friends. */
  befriend(a: AuthResult, b: AuthResult): Promise<void>;
  /** Opens the push channel; `origin` is the page a browser would name. */
  connect(token: string, origin?: string): Promise<EventSocket>;
  /** Stops the server before the test file ends. */
  stop(): Promise<void>;
}

/**
 * Every test player comes from the same loopback address, so the limits per address are raised out of the way;
 * the limits' own tests set them back.
 */
const ONE_ADDRESS_LIMITS: Partial<Limits> = Object.fromEntries(
  Object.entries(DEFAULT_LIMITS)
    .filter(([name]) => name.endsWith("PerAddress"))
    .map(([name, limit]) => [name, { ...limit, attempts: 100_000 }]),
);

/**
 * Starts a server on a free loopback port for the current test file and stops it afterwards. It keeps its data in
 * SQLite, or in a database of its own on the test PostgreSQL server when there is one.
 */
export async function startServer(options: Partial<ServerOptions> = {}): Promise<TestServer> {
  const dataDir = options.dataDir ?? temporaryDir("data");
  const clock = { now: Date.parse("2025-06-01T12:00:00.000Z") };
  const database = options.database ?? (TEST_POSTGRES ? await temporaryDatabase() : undefined);
  const running = await createQuillmereServer({
    dataDir,
    database,
    devPayments: true,
    resetLinkBase: "quillmere://localhost/reset",
    allowedOrigins: [...DEFAULT_ALLOWED_ORIGINS, DEV_PAGE_ORIGIN],
    now: () => clock.now,
    limits: ONE_ADDRESS_LIMITS,
    ...options,
  });
  await new Promise<void>((resolve) => running.server.listen(0, "127.0.0.1", resolve));
  let stopping: Promise<void> | null = null;
  const stop = () => (stopping ??= running.close());
  after(stop);
  const baseUrl = `http://127.0.0.1:${(running.server.address() as AddressInfo).port}`;

  const call: TestServer["call"] = async (method, pathname, { token, body, rawBody } = {}) => {
    const headers: Record<string, string> = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body !== undefined || rawBody !== undefined) headers["Content-Type"] = "application/json";
    const response = await fetch(baseUrl + pathname, {
      method,
      headers,
      body: rawBody ?? (body === undefined ? undefined : JSON.stringify(body)),
    });
    const text = await response.text();
    return { status: response.status, body: text === "" ? undefined : JSON.parse(text), headers: response.headers };
  };

  const server: TestServer = {
    baseUrl,
    dataDir,
    clock,
    call,
    async register(username, password = "secret-password") {
      const email = `${username.toLowerCase()}@example.test`;
      const reply = await call<AuthResult>("POST", "/auth/register", { body: { email, username, password } });
      if (reply.status !== 200) throw new Error(`register ${username}: ${reply.status} ${JSON.stringify(reply.body)}`);
      return { ...reply.body, email };
    },
    async befriend(a, b) {
      const sent = await call("POST", "/friends/requests", { token: a.token, body: { username: b.user.username } });
      const accepted = await call("POST", `/friends/requests/${sent.body.id}/accept`, { token: b.token });
      if (accepted.status !== 204) throw new Error(`befriend: ${accepted.status}`);
    },
    stop,
    connect: (token, origin) =>
      EventSocket.open(`${baseUrl.replace("http:", "ws:")}/ws?token=${encodeURIComponent(token)}`, origin),
  };
  return server;
}

/**
 * A server with a handle of the test's own on its database, for looking at rows or changing them behind the
 * server's back; `storage` opens another server on the same data.
 */
export async function startServerWithDb(
  options: Partial<ServerOptions> = {},
): Promise<{ server: TestServer; db: Db; storage: Pick<ServerOptions, "database" | "dataDir"> }> {
  const storage = { database: TEST_POSTGRES ? await temporaryDatabase() : undefined, dataDir: temporaryDir("data") };
  const server = await startServer({ ...options, ...storage });
  const db = storage.database
    ? await openPostgres(storage.database)
    : openSqlite(path.join(storage.dataDir, "backend.sqlite"));
  after(() => db.close());
  return { server, db, storage };
}

/** A realtime client that keeps every pushed event, so that tests can wait for one by type. */
export class EventSocket {
  readonly events: any[] = [];
  private waiters: { type: string; resolve: (event: any) => void }[] = [];

  private readonly closeCode: Promise<number>;

  private constructor(readonly socket: WebSocket) {
    this.closeCode = new Promise((resolve) => socket.once("close", (code) => resolve(code)));
    socket.on("message", (data) => {
      const event = JSON.parse(String(data));
      const waiter = this.waiters.find((candidate) => candidate.type === event.type);
      if (waiter) {
        this.waiters = this.waiters.filter((candidate) => candidate !== waiter);
        waiter.resolve(event);
      } else {
        this.events.push(event);
      }
    });
  }

  static open(url: string, origin?: string): Promise<EventSocket> {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(url, origin === undefined ? {} : { origin });
      socket.once("open", () => resolve(new EventSocket(socket)));
      socket.once("unexpected-response", (_request, response) => reject(new Error(`HTTP ${response.statusCode}`)));
      socket.once("error", reject);
      after(() => socket.terminate());
    });
  }

  /** The next event of this type, taken from those already received first. */
  next(type: string): Promise<any> {
    const index = this.events.findIndex((event) => event.type === type);
    if (index >= 0) return Promise.resolve(this.events.splice(index, 1)[0]);
    return new Promise((resolve) => this.waiters.push({ type, resolve }));
  }

  /** The code the socket closed with, once it has. */
  closed(): Promise<number> {
    return this.closeCode;
  }
}
