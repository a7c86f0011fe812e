// The load run: players signed in with their push sockets open, sending friend requests, direct messages and
// party messages at a steady rate, against server instances started here as separate processes. Not a test:
// it prints its figures and fails nothing. See README.md beside it.
import { type ChildProcess, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import pg from "pg";
import WebSocket from "ws";

const { values } = parseArgs({
  options: {
    instances: { type: "string", default: "1" },
    players: { type: "string", default: "500" },
    seconds: { type: "string", default: "60" },
    rate: { type: "string", default: "200" },
  },
});
const INSTANCES = Number(values.instances);
const PLAYERS = Number(values.players);
const SECONDS = Number(values.seconds);
/** Operations started per second, all players together. */
const RATE = Number(values.rate);
const PARTY_SIZE = 3;
const SERVER_ROOT = path.resolve(import.meta.dirname, "..");
// Set by test/with-postgres.sh; without it the single instance runs on SQLite.
const POSTGRES = process.env.QUILLMERE_TEST_POSTGRES || null;
if (INSTANCES > 1 && !POSTGRES)
  throw new Error("several instances need PostgreSQL: run this under test/with-postgres.sh");

interface Instance {
  process: ChildProcess;
  port: number;
}

interface Player {
  index: number;
  id: string;
  username: string;
  token: string;
  /** Each player comes from a loopback address of their own, as players come from addresses of their own. */
  address: string;
  friends: Player[];
  mates: Player[];
  socket?: WebSocket;
}

// Idle connections are dropped before the server's own 5 s keep-alive timeout would close them under a request.
const agent = new http.Agent({ keepAlive: true, maxSockets: 4, timeout: 4000 });
let nextInstance = 0;
let instances: Instance[] = [];

/** One request; answers its status and body. Requests go to the instances in turn, as a balancer sends them. */
function call(
  player: Player | null,
  method: string,
  pathname: string,
  body?: unknown,
): Promise<{ status: number; body: any }> {
  const instance = instances[nextInstance++ % instances.length]!;
  const text = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const request = http.request(
      {
        host: "127.0.0.1",
        port: instance.port,
        method,
        path: pathname,
        agent,
        localAddress: player?.address,
        headers: {
          ...(player ? { Authorization: `Bearer ${player.token}` } : {}),
          ...(text === undefined
            ? {}
            : { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) }),
        },
      },
      (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => chunks.push(chunk));
        response.on("end", () => {
          const raw = Buffer.concat(chunks).toString("utf8");
          resolve({ status: response.statusCode ?? 0, body: raw === "" ? undefined : JSON.parse(raw) });
        });
        response.on("error", reject);
      },
    );
    request.on("error", reject);
    request.end(text);
  });
}

function loopbackAddress(index: number): string {
  return `127.1.${Math.floor(index / 250)}.${(index % 250) + 1}`;
}

async function startInstance(dataDir: string, database: string | null): Promise<Instance> {
  const args = ["--import", "tsx", "src/cli/serve.ts", "--port", "0", "--data", dataDir];
  if (database) args.push("--database", database);
  const child = spawn(process.execPath, args, { cwd: SERVER_ROOT, stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let output = "";
    child.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const ready = /on http:\/\/127\.0\.0\.1:(\d+)/.exec(output);
      if (ready) resolve({ process: child, port: Number(ready[1]) });
    });
    child.once("exit", (code) => reject(new Error(`an instance stopped (${code}) before it was ready: ${output}`)));
  });
}

function residentMiB(instance: Instance): number {
  const status = readFileSync(`/proc/${instance.process.pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)![1]) / 1024;
}

/** CPU time the instance used so far, in milliseconds (user and system; the kernel counts in 1/100 s). */
function cpuMs(instance: Instance): number {
  const fields = readFileSync(`/proc/${instance.process.pid}/stat`, "utf8").split(") ")[1]!.split(" ");
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

async function freshDatabase(): Promise<string> {
  const name = `quillmere_bench_${randomBytes(4).toString("hex")}`;
  const admin = new pg.Client({ connectionString: POSTGRES! });
  await admin.connect();
  await admin.query(`CREATE DATABASE ${name}`);
  await admin.end();
  const url = new URL(POSTGRES!);
  url.pathname = `/${name}`;
  return url.href;
}

/** Runs `work` over the items, `width` at a time. */
async function inBatches<T>(items: T[], width: number, work: (item: T) => Promise<void>) {
  for (let start = 0; start < items.length; start += width)
    await Promise.all(items.slice(start, start + width).map(work));
}

function percentile(sorted: number[], fraction: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))]!;
}

async function expectStatus(reply: Promise<{ status: number; body: any }>, status: number, what: string) {
  const { status: got, body } = await reply;
  if (got !== status) throw new Error(`${what}: ${got} ${JSON.stringify(body)}`);
  return body;
}

async function setUp(): Promise<Player[]> {
  const players: Player[] = [];
  const run = randomBytes(3).toString("hex");
  await inBatches([...Array(PLAYERS).keys()], 16, async (index) => {
    const username = `b${run}_${index}`;
    const address = loopbackAddress(index);
    const stranger = { index, address, token: "", id: "", username, friends: [], mates: [] } as Player;
    const auth = await expectStatus(
      call(stranger, "POST", "/auth/register", {
        email: `${username}@bench.test`,
        username,
        password: "bench-password",
      }),
      200,
      "register",
    );
    players[index] = { ...stranger, id: auth.user.id, token: auth.token };
  });
  // Parties of three, everyone friends with their party mates; players left over stay alone.
  for (let start = 0; start + PARTY_SIZE <= players.length; start += PARTY_SIZE) {
    const party = players.slice(start, start + PARTY_SIZE);
    for (const player of party) {
      player.mates = party.filter((other) => other !== player);
      player.friends = player.mates;
    }
  }
  await inBatches(
    players.filter((player) => player.index % PARTY_SIZE === 0 && player.mates.length > 0),
    8,
    async (leader) => {
      for (const mate of leader.mates) {
        const request = await expectStatus(
          call(leader, "POST", "/friends/requests", { username: mate.username }),
          200,
          "befriend",
        );
        await expectStatus(call(mate, "POST", `/friends/requests/${request.id}/accept`), 204, "accept");
      }
      const [second, third] = leader.mates;
      await expectStatus(
        call(second!, "POST", "/friends/requests", { username: third!.username }),
        200,
        "befriend",
      ).then((request) => expectStatus(call(third!, "POST", `/friends/requests/${request.id}/accept`), 204, "accept"));
      for (const mate of leader.mates) {
        await expectStatus(call(leader, "POST", "/party/invite", { username: mate.username }), 204, "invite");
        const invites = await expectStatus(call(mate, "GET", "/party/invites"), 200, "invites");
        await expectStatus(call(mate, "POST", `/party/invites/${invites.incoming[0].id}/accept`), 204, "join");
      }
    },
  );
  return players;
}

const sentAt = new Map<string, number>();
const pushDelays: number[] = [];

function openSocket(player: Player): Promise<void> {
  const instance = instances[player.index % instances.length]!;
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(`ws://127.0.0.1:${instance.port}/ws?token=${encodeURIComponent(player.token)}`, {
      localAddress: player.address,
    });
    socket.once("open", () => resolve());
    socket.once("error", reject);
    socket.on("message", (data) => {
      const event = JSON.parse(String(data));
      const key =
        event.type === "friend_request"
          ? `${event.fromUsername}>${player.username}`
          : /#(\S+)/.exec(event.preview ?? "")?.[1];
      const started = key === undefined ? undefined : sentAt.get(`${key}@${player.username}`);
      if (started !== undefined) {
        pushDelays.push(performance.now() - started);
        sentAt.delete(`${key}@${player.username}`);
      }
    });
    player.socket = socket;
  });
}

async function main() {
  const workDir = mkdtempSync(path.join(tmpdir(), "quillmere-load-"));
  try {
    const database = POSTGRES ? await freshDatabase() : null;
    instances = [];
    for (let i = 0; i < INSTANCES; i += 1)
      instances.push(await startInstance(path.join(workDir, `data-${i}`), database));
    const engine = database ? "PostgreSQL" : "SQLite";
    console.log(`${INSTANCES} instance(s) on ${engine}; setting up ${PLAYERS} players ...`);
    const players = await setUp();
    await inBatches(players, 50, openSocket);
    const memoryBefore = instances.map(residentMiB);
    const cpuBefore = instances.map(cpuMs);

    const latencies: number[] = [];
    const errors = new Map<string, number>();
    let completed = 0;
    let sequence = 0;
    const fail = (what: string) => errors.set(what, (errors.get(what) ?? 0) + 1);
    const timed = async (what: string, expected: number, send: () => Promise<{ status: number }>) => {
      const started = performance.now();
      try {
        const { status } = await send();
        latencies.push(performance.now() - started);
        completed += 1;
        if (status !== expected) fail(`${what} ${status}`);
      } catch (error) {
        fail(`${what} ${(error as Error).message}`);
      }
    };

    const partied = players.filter((player) => player.mates.length > 0);
    const parties = partied.length / PARTY_SIZE;
    const standing = new Set<string>();
    const anyOf = (list: Player[]) => list[Math.floor(Math.random() * list.length)]!;
    const operations = [
      // A direct message to a friend.
      async () => {
        const player = anyOf(partied);
        const friend = anyOf(player.friends);
        const marker = `m${++sequence}`;
        sentAt.set(`${marker}@${friend.username}`, performance.now());
        await timed("chat", 200, () => call(player, "POST", `/messages/${friend.id}`, { body: `hello #${marker}` }));
      },
      // A message to the party.
      async () => {
        const player = anyOf(partied);
        const marker = `p${++sequence}`;
        for (const mate of player.mates) sentAt.set(`${marker}@${mate.username}`, performance.now());
        await timed("party", 200, () => call(player, "POST", "/party/messages", { body: `gg #${marker}` }));
      },
      // A friend request to a stranger, taken back once made. Requests go from even parties to odd ones only, and
      // a pair is not asked again while its request stands, so that none is refused as a duplicate, by design.
      async () => {
        let player: Player;
        let stranger: Player;
        do {
          const party = 2 * Math.floor(Math.random() * Math.floor(parties / 2));
          player = partied[party * PARTY_SIZE + Math.floor(Math.random() * PARTY_SIZE)]!;
          const strangerParty = (party + 1 + 2 * Math.floor(Math.random() * Math.floor(parties / 2))) % parties;
          stranger = partied[strangerParty * PARTY_SIZE + Math.floor(Math.random() * PARTY_SIZE)]!;
        } while (standing.has(`${player.username}>${stranger.username}`));
        const pair = `${player.username}>${stranger.username}`;
        standing.add(pair);
        sentAt.set(`${pair}@${stranger.username}`, performance.now());
        let requestId: string | undefined;
        await timed("friend request", 200, async () => {
          const reply = await call(player, "POST", "/friends/requests", { username: stranger.username });
          requestId = reply.body?.id;
          return reply;
        });
        if (requestId)
          await timed("cancel request", 204, () => call(player, "DELETE", `/friends/requests/${requestId}`));
        standing.delete(pair);
      },
    ];

    console.log(`running ${SECONDS} s at ${RATE} operations per second ...`);
    const started = performance.now();
    const inFlight = new Set<Promise<void>>();
    let issued = 0;
    while (performance.now() - started < SECONDS * 1000) {
      const due = Math.floor(((performance.now() - started) / 1000) * RATE);
      for (; issued < due; issued += 1) {
        const operation = operations[issued % operations.length]!;
        const running = operation().finally(() => inFlight.delete(running));
        inFlight.add(running);
      }
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    await Promise.all(inFlight);
    const elapsed = (performance.now() - started) / 1000;
    const cpuUsed = instances.reduce((sum, instance, i) => sum + cpuMs(instance) - cpuBefore[i]!, 0);
    // Pushes still on their way get a moment; those that never come are counted as lost.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const memoryAfter = instances.map(residentMiB);

    latencies.sort((a, b) => a - b);
    pushDelays.sort((a, b) => a - b);
    const figures = {
      instances: INSTANCES,
      engine,
      players: PLAYERS,
      seconds: Math.round(elapsed),
      requestsPerSecond: Math.round(completed / elapsed),
      latencyP50Ms: Number(percentile(latencies, 0.5).toFixed(1)),
      latencyP99Ms: Number(percentile(latencies, 0.99).toFixed(1)),
      pushes: pushDelays.length,
      pushDelayP99Ms: Number(percentile(pushDelays, 0.99).toFixed(1)),
      pushesLost: sentAt.size,
      errors: Object.fromEntries(errors),
      serverCpuMsPerRequest: Number((cpuUsed / completed).toFixed(2)),
      memoryMiB: instances.map((_, i) => `${memoryBefore[i]!.toFixed(0)} -> ${memoryAfter[i]!.toFixed(0)}`),
    };
    console.log(JSON.stringify(figures, null, 2));
    for (const player of players) player.socket?.terminate();
  } finally {
    agent.destroy();
    const exits = instances
      .filter((instance) => instance.process.exitCode === null)
      .map((instance) => new Promise((resolve) => instance.process.once("exit", resolve)));
    for (const instance of instances) instance.process.kill("SIGTERM");
    await Promise.all(exits);
    rmSync(workDir, { recursive: true, force: true });
  }
}

await main();
