import { mkdirSync } from "node:fs";
import { type IncomingMessage, type Server, type ServerResponse, createServer } from "node:http";
import path from "node:path";
import { sessionForToken } from "./backend/auth.ts";
import { type Bus, type BusMessage, localBus, postgresBus } from "./backend/bus.ts";
import type { BackendOptions, Context } from "./backend/context.ts";
import { partyMatesOf } from "./backend/data/parties.ts";
import { Presence } from "./backend/data/presence.ts";
import { liveSessionsAmong } from "./backend/data/sessions.ts";
import { type Db, UniqueViolation, openPostgres, openSqlite } from "./backend/db.ts";
import { ApiError, Router, clientAddress, clientNetwork, readJsonBody, sendError, sendJson } from "./backend/http.ts";
import { Realtime } from "./backend/realtime.ts";
import { registerAccountRoutes } from "./backend/routes/account.ts";
import { registerChatRoutes } from "./backend/routes/chat.ts";
import { registerMatchRoutes } from "./backend/routes/matches.ts";
import { registerPartyRoutes } from "./backend/routes/party.ts";
import { registerSocialRoutes } from "./backend/routes/social.ts";
import { registerStoreRoutes } from "./backend/routes/store.ts";
import { fillUsernameKeys } from "./backend/usernames.ts";
import { serveRelease } from "./content/contentServer.ts";

/** The launcher page's origin inside the shell. */
export const DEFAULT_ALLOWED_ORIGINS = ["quillmere://localhost"];
/** The page's development server, admitted by the demo and on request only. */
export const DEV_PAGE_ORIGIN = "http://localhost:5173";
export const DEFAULT_RESET_LINK_BASE = "quillmere://localhost/reset";

export interface ServerOptions extends BackendOptions {
  /** The release folder to publish; without one, only the backend answers. */
  releaseDir?: string;
  /**
   * A PostgreSQL connection URL; without one, data lives in SQLite in the data folder. Instances sharing one
   * database serve the same game, their push channels joined through it.
   */
  database?: string;
  /** Addresses of the reverse proxies in front of this server, whose X-Forwarded-For names the client. */
  trustedProxies?: string[];
}

export interface QuillmereServer {
  server: Server;
  /** Stops accepting connections, finishes the requests being answered, closes sockets and the database. */
  close(): Promise<void>;
}

export async function createQuillmereServer(options: ServerOptions): Promise<QuillmereServer> {
  mkdirSync(options.dataDir, { recursive: true, mode: 0o700 });
  const db: Db = options.database
    ? await openPostgres(options.database)
    : openSqlite(path.join(options.dataDir, "backend.sqlite"));
  const now = options.now ?? Date.now;
  const pendingWork = new Set<Promise<void>>();
  let realtime: Realtime | undefined;
  const deliver = (message: BusMessage) => realtime?.deliver(message);
  let bus: Bus | undefined;
  let presence: Presence;
  try {
    bus = options.database ? await postgresBus(options.database, deliver) : localBus(deliver);
    await fillUsernameKeys(db);
    presence = await Presence.start(db);
  } catch (error) {
    await bus?.close();
    await db.close();
    throw error;
  }
  const openBus = bus;
  const ctx: Context = {
    db,
    options,
    realtime: (realtime = new Realtime(
      new Set(options.allowedOrigins),
      presence,
      openBus,
      (token) => sessionForToken(ctx, token),
      (tokenHashes) => liveSessionsAmong(ctx.db, tokenHashes, ctx.now()),
      // Party views hide members who went offline, so their mates are told to refresh.
      async (userId) => ctx.realtime.push(await partyMatesOf(ctx.db, userId), { type: "party_update" }),
    )),
    now,
    iso: () => new Date(now()).toISOString(),
    random: options.random ?? Math.random,
    background(work) {
      const running = Promise.resolve()
        .then(work)
        .catch((error: unknown) => console.error("quillmere-server: background work failed:", error))
        .finally(() => pendingWork.delete(running));
      pendingWork.add(running);
    },
  };

  const router = new Router();
  registerAccountRoutes(router, ctx);
  registerStoreRoutes(router, ctx);
  registerSocialRoutes(router, ctx);
  registerPartyRoutes(router, ctx);
  registerChatRoutes(router, ctx);
  registerMatchRoutes(router, ctx);

  const allowedOrigins = new Set(options.allowedOrigins);
  const trustedProxies = new Set(options.trustedProxies);

  async function handle(request: IncomingMessage, response: ServerResponse) {
    const url = new URL(request.url ?? "/", "http://server");
    const method = request.method ?? "GET";
    response.setHeader("X-Content-Type-Options", "nosniff");
    const origin = request.headers.origin;
    if (origin && allowedOrigins.has(origin)) {
      response.setHeader("Access-Control-Allow-Origin", origin);
      response.setHeader("Vary", "Origin");
    }
    if (method === "OPTIONS") {
      if (origin && allowedOrigins.has(origin)) {
        response.setHeader("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
        response.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
        response.setHeader("Access-Control-Max-Age", "600");
      }
      response.writeHead(204).end();
      return;
    }
    if (options.releaseDir && (await serveRelease(options.releaseDir, request, response, url.pathname))) return;

    const route = router.match(method, url.pathname);
    if (route === null) throw new ApiError(404, "not_found", `There is no operation at ${url.pathname}.`);
    if (route === "wrong_method") throw new ApiError(405, "bad_request", `${url.pathname} does not answer ${method}.`);
    const body = await readJsonBody(request);
    const result = await route.handler({
      params: route.params,
      query: url.searchParams,
      body,
      headers: request.headers,
      clientNetwork: clientNetwork(clientAddress(request, trustedProxies)),
    });
    if (result === undefined) response.writeHead(204, { "Cache-Control": "no-store" }).end();
    else sendJson(response, 200, result);
  }

  const answering = new Set<Promise<void>>();
  const server = createServer((request, response) => {
    const answer = handle(request, response).catch((error: unknown) => {
      if (response.headersSent) {
        response.destroy();
        return;
      }
      if (error instanceof ApiError) sendError(response, error);
      else if (error instanceof UniqueViolation) {
        sendError(
          response,
          new ApiError(409, "conflict", "Another request changed this at the same moment. Try again."),
        );
      } else {
        console.error("quillmere-server: request failed:", error);
        sendError(response, new ApiError(500, "internal", "The server failed to answer this request."));
      }
    });
    answering.add(answer);
    void answer.finally(() => answering.delete(answer));
  });

  server.on("upgrade", (request, socket, head) => {
    const url = new URL(request.url ?? "/", "http://server");
    if (url.pathname !== "/ws") {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    ctx.realtime.handleUpgrade(request, socket, head, url.searchParams.get("token")).catch((error: unknown) => {
      console.error("quillmere-server: a socket could not be opened:", error);
      socket.destroy();
    });
  });

  return {
    server,
    close: async () => {
      const stopped = new Promise((resolve) => server.close(resolve));
      server.closeIdleConnections();
      // Requests being answered finish first: their changes and the pushes they make are not cut off halfway.
      await Promise.all(answering);
      server.closeAllConnections();
      await ctx.realtime.close();
      await stopped;
      // Mail still being written is finished first, so that a reset link already answered for is not lost.
      while (pendingWork.size > 0) await Promise.all(pendingWork);
      await presence.stop();
      await openBus.close();
      await db.close();
    },
  };
}
