import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { type WebSocket, WebSocketServer } from "ws";
import type { RealtimeEvents, RealtimeEventType } from "@quillmere/common/records";

export type PushEvent = RealtimeEvents[RealtimeEventType];

interface Connection {
  socket: WebSocket;
  userId: string;
  tokenHash: string;
  alive: boolean;
}

const HEARTBEAT_MS = 30_000;
/** Open sockets per user; a new one beyond this closes the user's oldest. */
export const MAX_SOCKETS_PER_USER = 5;
export const CLOSE_SESSION_REVOKED = 4001;
export const CLOSE_REPLACED = 4002;

function refuseUpgrade(socket: Duplex, status: string) {
  socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

/**
 * The push channel: sockets by user, presence (a user is online while one of their sockets is open) and
 * delivery of events. Sessions that are revoked lose their sockets at once.
 */
export class Realtime {
  private readonly server = new WebSocketServer({ noServer: true, maxPayload: 4096 });
  /** Each user's open sockets, oldest first. */
  private readonly connections = new Map<string, Set<Connection>>();
  private readonly heartbeat: NodeJS.Timeout;
  private stopped = false;

  constructor(
    private readonly allowedOrigins: ReadonlySet<string>,
    private readonly authenticate: (token: string) => { userId: string; tokenHash: string } | null,
    private readonly onPresenceChange: (userId: string) => void,
  ) {
    // Sockets whose peer vanished without a close frame would otherwise keep a player online forever.
    this.heartbeat = setInterval(() => {
      for (const connection of this.allConnections()) {
        if (!connection.alive) connection.socket.terminate();
        else {
          connection.alive = false;
          connection.socket.ping();
        }
      }
    }, HEARTBEAT_MS);
    this.heartbeat.unref();
  }

  handleUpgrade(request: IncomingMessage, socket: Duplex, head: Buffer, token: string | null) {
    // Browsers always name the page that opens a socket; a page from elsewhere must not ride a player's token.
    const origin = request.headers.origin;
    if (origin !== undefined && !this.allowedOrigins.has(origin)) {
      refuseUpgrade(socket, "403 Forbidden");
      return;
    }
    const session = token ? this.authenticate(token) : null;
    if (session === null) {
      refuseUpgrade(socket, "401 Unauthorized");
      return;
    }
    this.server.handleUpgrade(request, socket, head, (ws) => {
      const connection: Connection = { socket: ws, alive: true, ...session };
      const own = this.connections.get(session.userId) ?? new Set<Connection>();
      const wasOnline = own.size > 0;
      for (const oldest of [...own].slice(0, Math.max(0, own.size - MAX_SOCKETS_PER_USER + 1))) {
        own.delete(oldest);
        oldest.socket.close(CLOSE_REPLACED, "too many connections");
      }
      own.add(connection);
      this.connections.set(session.userId, own);
      ws.on("pong", () => {
        connection.alive = true;
      });
      ws.on("close", () => {
        const remaining = this.connections.get(session.userId);
        if (!remaining?.delete(connection)) return;
        if (remaining.size > 0) return;
        this.connections.delete(session.userId);
        // Once the server stops nobody is left to tell, and the database may already be closed.
        if (!this.stopped) this.onPresenceChange(session.userId);
      });
      // The client never sends anything that matters; errors only end the socket.
      ws.on("error", () => ws.terminate());
      if (!wasOnline) this.onPresenceChange(session.userId);
    });
  }

  isOnline(userId: string): boolean {
    return this.connections.has(userId);
  }

  push(userIds: Iterable<string>, event: PushEvent) {
    const text = JSON.stringify(event);
    for (const userId of new Set(userIds)) {
      for (const connection of this.connections.get(userId) ?? []) connection.socket.send(text);
    }
  }

  /** Closes the sockets of one user, or only those of the given sessions. */
  disconnect(userId: string, tokenHashes?: Set<string>) {
    for (const connection of this.connections.get(userId) ?? []) {
      if (tokenHashes && !tokenHashes.has(connection.tokenHash)) continue;
      connection.socket.close(CLOSE_SESSION_REVOKED, "session revoked");
    }
  }

  close() {
    this.stopped = true;
    clearInterval(this.heartbeat);
    for (const connection of this.allConnections()) connection.socket.terminate();
    this.server.close();
  }

  private *allConnections() {
    for (const own of this.connections.values()) yield* own;
  }
}
