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

/**
 * The push channel: sockets by user, presence (a user is online while one of their sockets is open) and
 * delivery of events. Sessions that are revoked lose their sockets at once.
 */
export class Realtime {
  private readonly server = new WebSocketServer({ noServer: true, maxPayload: 4096 });
  private readonly connections = new Set<Connection>();
  private readonly heartbeat: NodeJS.Timeout;
  private stopped = false;

  constructor(
    private readonly authenticate: (token: string) => { userId: string; tokenHash: string } | null,
    private readonly onPresenceChange: (userId: string) => void,
  ) {
    // Sockets whose peer vanished without a close frame would otherwise keep a player online forever.
    this.heartbeat = setInterval(() => {
      for (const connection of this.connections) {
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
    const session = token ? this.authenticate(token) : null;
    if (session === null) {
      socket.end("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    this.server.handleUpgrade(request, socket, head, (ws) => {
      const connection: Connection = { socket: ws, alive: true, ...session };
      const wasOnline = this.isOnline(session.userId);
      this.connections.add(connection);
      ws.on("pong", () => {
        connection.alive = true;
      });
      ws.on("close", () => {
        this.connections.delete(connection);
        // Once the server stops nobody is left to tell, and the database may already be closed.
        if (!this.stopped && !this.isOnline(session.userId)) this.onPresenceChange(session.userId);
      });
      // The client never sends anything that matters; errors only end the socket.
      ws.on("error", () => ws.terminate());
      if (!wasOnline) this.onPresenceChange(session.userId);
    });
  }

  isOnline(userId: string): boolean {
    for (const connection of this.connections) if (connection.userId === userId) return true;
    return false;
  }

  push(userIds: Iterable<string>, event: PushEvent) {
    const recipients = new Set(userIds);
    const text = JSON.stringify(event);
    for (const connection of this.connections) {
      if (recipients.has(connection.userId)) connection.socket.send(text);
    }
  }

  /** Closes the sockets of one user, or only those of the given sessions. */
  disconnect(userId: string, tokenHashes?: Set<string>) {
    for (const connection of this.connections) {
      if (connection.userId !== userId) continue;
      if (tokenHashes && !tokenHashes.has(connection.tokenHash)) continue;
      connection.socket.close(4001, "session revoked");
    }
  }

  close() {
    this.stopped = true;
    clearInterval(this.heartbeat);
    for (const connection of this.connections) connection.socket.terminate();
    this.server.close();
  }
}
