import pg from "pg";
import type { RealtimeEvents, RealtimeEventType } from "@quillmere/common/records";

export type PushEvent = RealtimeEvents[RealtimeEventType];

/**
 * What one instance asks every instance to do with the sockets it holds. Ended sessions are named by their user
 * only, and each instance asks the database which of that user's sockets lost theirs: a notice stays the same
 * size however many sessions ended, and a session begun meanwhile keeps its socket.
 */
export type BusMessage =
  { kind: "push"; userIds: string[]; event: PushEvent } | { kind: "sessions_ended"; userId: string };

/** Carries push-channel messages to every server instance, this one included. */
export interface Bus {
  publish(message: BusMessage): Promise<void>;
  close(): Promise<void>;
}

/** One instance alone: messages go straight to its own sockets. */
export function localBus(deliver: (message: BusMessage) => void): Bus {
  return {
    publish: async (message) => deliver(message),
    close: async () => {},
  };
}

const CHANNEL = "quillmere_push";
/** Recipients per notification, well inside PostgreSQL's 8000-byte payload limit. */
const RECIPIENTS_PER_NOTICE = 100;
const RECONNECT_MS = 1000;

/**
 * Instances sharing a PostgreSQL database hear each other through LISTEN/NOTIFY on one connection of their own.
 * Notices are sent on that same connection, one after the other, so that a player's events arrive in the order
 * they happened. When the connection drops it is opened again; what was sent meanwhile is lost, as a push to an
 * offline player is, and the page refreshes its lists on its own.
 */
export async function postgresBus(url: string, deliver: (message: BusMessage) => void): Promise<Bus> {
  let client: pg.Client | null = null;
  let closed = false;
  let reconnect: NodeJS.Timeout | null = null;

  const connect = async () => {
    const next = new pg.Client({ connectionString: url });
    next.on("notification", (notice) => {
      if (notice.channel !== CHANNEL || !notice.payload) return;
      try {
        deliver(JSON.parse(notice.payload) as BusMessage);
      } catch (error) {
        console.error("quillmere-server: unreadable push notice:", error);
      }
    });
    next.on("error", (error) => {
      console.error("quillmere-server: push channel connection failed:", error.message);
      if (client === next) client = null;
      next.end().catch(() => undefined);
      scheduleReconnect();
    });
    await next.connect();
    await next.query(`LISTEN ${CHANNEL}`);
    client = next;
  };

  const scheduleReconnect = () => {
    if (closed || reconnect) return;
    reconnect = setTimeout(() => {
      reconnect = null;
      connect().catch((error: Error) => {
        console.error("quillmere-server: push channel could not reconnect:", error.message);
        scheduleReconnect();
      });
    }, RECONNECT_MS);
  };

  await connect();

  const notify = (message: BusMessage) => {
    if (!client) return Promise.reject(new Error("the push channel is reconnecting"));
    return client.query("SELECT pg_notify($1, $2)", [CHANNEL, JSON.stringify(message)]).then(() => undefined);
  };

  return {
    async publish(message) {
      if (message.kind !== "push") return notify(message);
      const sends = [];
      for (let start = 0; start < message.userIds.length; start += RECIPIENTS_PER_NOTICE) {
        sends.push(notify({ ...message, userIds: message.userIds.slice(start, start + RECIPIENTS_PER_NOTICE) }));
      }
      await Promise.all(sends);
    },
    async close() {
      closed = true;
      if (reconnect) clearTimeout(reconnect);
      await client?.end();
    },
  };
}
