import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { type WebSocket, WebSocketServer } from "ws";
import type { Bus, BusMessage, PushEvent } from "./bus.ts";
import type { Presence } from "./data/presence.ts";

export type { PushEvent } from "./bus.ts";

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
 * The push channel: the sockets this instance holds, by user; presence (a user is online while one of their
 * sockets is open on any instance); delivery of events, which goes through the bus to whichever instance holds
 * the recipient's sockets. Sessions that are revoked lose their sockets at once, and are never pushed to.
 */
export class Realtime {
  private readonly server = new WebSocketServer({ noServer: true, maxPayload: 4096 });
  /** Each user's open sockets, oldest first. */
  private readonly connections = new Map<string, Set<Connection>>();
  private readonly heartbeat: NodeJS.Timeout;
  /** Pushes being sent and presence being recorded, which closing waits for. */
  private readonly pending = new Set<Promise<void>>();
  /** Messages from the bus not yet delivered, oldest first, and whether a delivery is running. */
  private readonly waiting: BusMessage[] = [];
  private delivering = false;
  private stopped = false;

  constructor(
    private readonly allowedOrigins: ReadonlySet<string>,
    private readonly presence: Presence,
    /** Carries this instance's pushes to every instance, and hands what it carries to `deliver`. */
    private readonly bus: Bus,
    private readonly authenticate: (token: string) => Promise<{ userId: string; tokenHash: string } | null>,
    /** Which of these sessions (by token digest) are still live. */
    private readonly liveSessions: (tokenHashes: string[]) => Promise<Set<string>>,
    private readonly onPresenceChange: (userId: string) => Promise<void>,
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

  /**
   * Delivers a message from the bus to the sockets held here. Every socket it reaches is checked against the
   * database first, so that a socket whose session ended is closed instead of pushed to, even when the notice of
   * that end was lost. Messages are delivered in the order the bus brought them; those that arrive while a check
   * runs wait, and are checked together by the next one, so that a burst costs a few checks, not one each.
   */
  readonly deliver = (message: BusMessage) => {
    this.waiting.push(message);
    if (this.delivering) return;
    this.delivering = true;
    this.track(this.deliverWaiting());
  };

  private async deliverWaiting() {
    try {
      while (this.waiting.length > 0 && !this.stopped) {
        await this.deliverChecked(this.waiting.splice(0)).catch((error: unknown) =>
          console.error("quillmere-server: pushes could not be delivered:", error),
        );
      }
    } finally {
      this.delivering = false;
    }
  }

  private async deliverChecked(messages: BusMessage[]) {
    const reached = messages.map((message) =>
      (message.kind === "push" ? message.userIds : [message.userId]).flatMap((userId) => [
        ...(this.connections.get(userId) ?? []),
      ]),
    );
    const tokenHashes = new Set(reached.flat().map((connection) => connection.tokenHash));
    if (tokenHashes.size === 0) return;
    const live = await this.liveSessions([...tokenHashes]);
    for (const [index, message] of messages.entries()) {
      const text = message.kind === "push" ? JSON.stringify(message.event) : null;
      for (const connection of reached[index]!) {
        if (!live.has(connection.tokenHash)) connection.socket.close(CLOSE_SESSION_REVOKED, "session revoked");
        else if (text !== null) connection.socket.send(text);
      }
    }
  }

  async handleUpgrade(request: IncomingMessage, socket: Duplex, head: Buffer, token: string | null) {
    // Browsers always name the page that opens a socket; a page from elsewhere must not ride a player's token.
    const origin = request.headers.origin;
    if (origin !== undefined && !this.allowedOrigins.has(origin)) {
      refuseUpgrade(socket, "403 Forbidden");
      return;
    }
    const session = token ? await this.authenticate(token) : null;
    if (session === null) {
      refuseUpgrade(socket, "401 Unauthorized");
      return;
    }
    if (this.stopped || socket.destroyed) {
      socket.destroy();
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
        if (!this.stopped)
          this.track(this.presence.offline(session.userId).then(() => this.onPresenceChange(session.userId)));
      });
      // The client never sends anything that matters; errors only end the socket.
      ws.on("error", () => ws.terminate());
      if (!wasOnline)
        this.track(this.presence.online(session.userId).then(() => this.onPresenceChange(session.userId)));
    });
  }

  async isOnline(userId: string): Promise<boolean> {
    return (await this.presence.onlineAmong([userId])).has(userId);
  }

  onlineAmong(userIds: string[]): Promise<Set<string>> {
    return this.presence.onlineAmong(userIds);
  }

  /** Sends an event to every socket of these users, on whichever instance holds it. */
  push(userIds: Iterable<string>, event: PushEvent) {
    const recipients = [...new Set(userIds)];
    if (recipients.length > 0) this.publish({ kind: "push", userIds: recipients, event });
  }

  /** Closes the sockets, on every instance, of the sessions of this user that have ended. */
  sessionsEnded(userId: string) {
    this.publish({ kind: "sessions_ended", userId });
  }

  /** Closes every socket; pushes already on their way are sent first. */
  async close() {
    this.stopped = true;
    clearInterval(this.heartbeat);
    for (const connection of this.allConnections()) connection.socket.terminate();
    this.server.close();
    while (this.pending.size > 0) await Promise.all(this.pending);
  }

  private publish(message: BusMessage) {
    this.track(this.bus.publish(message), "a push could not be sent");
  }

  private track(work: Promise<unknown>, failure = "presence could not be shared") {
    const running = work
      .then(() => undefined)
      .catch((error: unknown) => console.error(`quillmere-server: ${failure}:`, error))
      .finally(() => this.pending.delete(running));
    this.pending.add(running);
  }

  private *allConnections() {
    for (const own of this.connections.values()) yield* own;
  }
}

/** The start of a message as a push notice carries it: whole up to 80 characters, else cut with an ellipsis. */
export function preview(body: string): string {
  const characters = [...body];
  return characters.length <= 80 ? body : `${characters.slice(0, 79).join("")}…`;
}
