import type { Db } from "../db.ts";
import { newId } from "../secrets.ts";

/** How often an instance says it is alive, and how long it counts as alive after saying so. */
const HEARTBEAT_MS = 10_000;
const ALIVE_FOR_MS = 30_000;

/**
 * Who is online, across every server instance sharing the database: a user is online while one of their sockets
 * is open on an instance that is alive. An instance that dies without closing is forgotten once it stops
 * beating, and its players with it. Liveness uses the wall clock, whatever clock the backend runs on.
 */
export class Presence {
  readonly instanceId = newId("srv");
  private readonly heartbeat: NodeJS.Timeout;
  /** Writes go out in the order the sockets opened and closed, so that a quick close is never overtaken. */
  private writes: Promise<unknown> = Promise.resolve();

  private constructor(private readonly db: Db) {
    this.heartbeat = setInterval(() => {
      void this.write(() => this.beat());
    }, HEARTBEAT_MS);
    this.heartbeat.unref();
  }

  static async start(db: Db): Promise<Presence> {
    const presence = new Presence(db);
    await db.run("INSERT INTO server_instances (id, alive_until) VALUES (?, ?)", [
      presence.instanceId,
      Date.now() + ALIVE_FOR_MS,
    ]);
    return presence;
  }

  online(userId: string): Promise<unknown> {
    return this.write(() =>
      this.db.run("INSERT INTO online_users (instance_id, user_id) VALUES (?, ?) ON CONFLICT DO NOTHING", [
        this.instanceId,
        userId,
      ]),
    );
  }

  offline(userId: string): Promise<unknown> {
    return this.write(() =>
      this.db.run("DELETE FROM online_users WHERE instance_id = ? AND user_id = ?", [this.instanceId, userId]),
    );
  }

  /** Which of these users are online anywhere. */
  async onlineAmong(userIds: string[]): Promise<Set<string>> {
    if (userIds.length === 0) return new Set();
    const rows = await this.db.all<{ user_id: string }>(
      `SELECT DISTINCT o.user_id FROM online_users o JOIN server_instances s ON s.id = o.instance_id
       WHERE s.alive_until > ? AND o.user_id IN (${userIds.map(() => "?").join(", ")})`,
      [Date.now(), ...userIds],
    );
    return new Set(rows.map((row) => row.user_id));
  }

  /** Stops beating and takes this instance's players offline. */
  async stop() {
    clearInterval(this.heartbeat);
    await this.write(() => this.db.run("DELETE FROM server_instances WHERE id = ?", [this.instanceId]));
  }

  private async beat() {
    const now = Date.now();
    await this.db.run("UPDATE server_instances SET alive_until = ? WHERE id = ?", [
      now + ALIVE_FOR_MS,
      this.instanceId,
    ]);
    await this.db.run("DELETE FROM server_instances WHERE alive_until <= ?", [now]);
  }

  private write(work: () => Promise<unknown>): Promise<unknown> {
    this.writes = this.writes
      .then(work)
      .catch((error: unknown) => console.error("quillmere-server: presence could not be recorded:", error));
    return this.writes;
  }
}
