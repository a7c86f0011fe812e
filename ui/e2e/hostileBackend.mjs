// A game backend that answers wrongly, dangerously, slowly or not at all, for the page to withstand: records with
// fields missing or of another kind, "javascript:" and "file:" addresses, a party it cannot give, and a match
// result it never sends. Sign-in and the account itself work for the e-mail "player@…", so that the player can get
// past them to the rest; any other e-mail, and any other token, gets an account record without its currency or
// rank.
import { createServer } from "node:http";

const GOOD_TOKEN = "tok_player";

const PLAYER = {
  id: "usr_player",
  username: "Wayfarer",
  avatarUrl: "",
  level: 12,
  xp: 300,
  xpToNext: 1000,
  currency: { soft: 900, premium: 40 },
  rank: { tier: "silver", division: 2, lp: 31 },
  iconId: "pi_default",
  ownedIconIds: ["pi_default"],
};

function without(record, field) {
  const { [field]: _dropped, ...rest } = record;
  return rest;
}

export const SAFE_NEWS_URL = "https://quillmere.example/news/patch-notes";

const NEWS_ITEM = {
  title: "Patch notes",
  category: "patch",
  imageUrl: "",
  date: "2026-01-02T10:00:00Z",
  excerpt: "Walls.",
};

const ANSWERS = {
  "GET /news": () => [
    { ...NEWS_ITEM, id: "n_safe", url: SAFE_NEWS_URL },
    { ...NEWS_ITEM, id: "n_script", url: "javascript:alert(document.cookie)", imageUrl: "javascript:alert(1)" },
    { ...NEWS_ITEM, id: "n_file", url: "file:///etc/passwd" },
  ],
  "GET /quests/daily": () => [{ id: "dq_win3", progress: "most" }],
  "GET /matches/history": () => ({ items: [{ id: "m_1", outcome: "win" }] }),
  "GET /champions": () => [{ id: "ch_x", name: 7 }],
  "GET /summoner-spells": () => "spells",
  "GET /icons": () => [],
  "GET /shop": () => [{ id: "si_1", category: "jetpack" }],
  "GET /friends": () => [
    { id: "usr_mira", username: "MiraVale", avatarUrl: "", status: "online", iconId: "pi_default" },
  ],
  "GET /friends/requests": () => ({ incoming: [], outgoing: [] }),
  "GET /players/blocked": () => [],
  "GET /party/invites": () => ({ incoming: [], outgoing: [] }),
  "GET /party/messages": () => [],
  "GET /messages/threads": () => [{ otherUser: { id: "usr_mira" } }],
  "GET /payments/packs": () => [{ id: "cp_small", label: "Pouch", premium: 100, priceCents: 199 }],
  "POST /payments/checkout": () => ({ url: "javascript:alert(document.domain)" }),
  "GET /matchmaking/estimate": () => ({ estimatedSec: "soon" }),
};

const FAILURES = {
  "GET /party": [500, { error: "internal", message: "The party store is down." }],
  "POST /party/invite": [503, { error: "unavailable", message: "Invitations are paused." }],
};

/** Requests the page sent that this backend never answers; they end only when the page gives up on them. */
const STALLS = new Set(["POST /matches/finish"]);

function readBody(request) {
  return new Promise((resolve) => {
    let text = "";
    request.setEncoding("utf8").on("data", (chunk) => (text += chunk));
    request.on("end", () => {
      try {
        resolve(JSON.parse(text));
      } catch {
        resolve(undefined);
      }
    });
  });
}

/** Starts the backend on a free loopback port for a page served from `pageOrigin`. */
export async function serveHostileBackend(pageOrigin) {
  const stalled = [];
  const server = createServer(async (request, response) => {
    const cors = {
      "Access-Control-Allow-Origin": pageOrigin,
      "Access-Control-Allow-Headers": "Authorization, Content-Type",
      "Access-Control-Allow-Methods": "GET, POST, PATCH, DELETE",
    };
    const send = (status, body) => {
      response.writeHead(status, { ...cors, "Content-Type": "application/json" });
      response.end(body === undefined ? "" : JSON.stringify(body));
    };
    if (request.method === "OPTIONS") {
      response.writeHead(204, cors);
      response.end();
      return;
    }
    const path = new URL(request.url ?? "/", "http://localhost").pathname;
    const operation = `${request.method} ${path}`;
    const signedIn = request.headers.authorization === `Bearer ${GOOD_TOKEN}`;

    if (operation === "POST /auth/login") {
      const { email = "" } = (await readBody(request)) ?? {};
      if (email.startsWith("player@")) send(200, { token: GOOD_TOKEN, user: PLAYER });
      else send(200, { token: "tok_other", user: without(PLAYER, "currency") });
    } else if (operation === "GET /me") {
      send(200, signedIn ? PLAYER : without(PLAYER, "rank"));
    } else if (STALLS.has(operation)) {
      stalled.push(response);
    } else if (operation in FAILURES) {
      send(...FAILURES[operation]);
    } else if (operation in ANSWERS) {
      send(200, ANSWERS[operation]());
    } else if (request.method !== "GET") {
      send(204);
    } else {
      send(404, { error: "not_found", message: `No ${operation} here.` });
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    /** How many requests are held unanswered right now. */
    stalledCount: () => stalled.filter((response) => !response.destroyed && !response.writableEnded).length,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
