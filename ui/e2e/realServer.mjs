// End-to-end check of the page against the reference server: two players register through the form, become
// friends on the Friends screen, chat through the chat dock and form a party from the Friends screen and the
// sidebar's party panel; what the other player sees of each step arrives by push. The backend's HTTP API, called
// from inside each player's page, only confirms what the screens show. The runner starts the demo server and a
// build of the page on loopback, and stops both on every exit. Screenshots go to e2e/output/realserver-*.png.
// Exits with status 1 on the first failure.
import { register, skipWelcomeTour } from "./account.mjs";
import { check, runScenario } from "./runner.mjs";

// Generous: the machine running this may be busy, and nothing here measures speed.
const TIMEOUT_MS = 60_000;

/** Waits until `read()` answers something truthy and returns it; polls, since the answer comes from elsewhere. */
async function waitFor(read, what) {
  const deadline = Date.now() + TIMEOUT_MS;
  for (;;) {
    const value = await read();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** One browser per player: separate profiles, so separate storage and sessions. */
async function openPlayer(name, openBrowser, apiBaseUrl) {
  const { context, page, shot } = await openBrowser(name.toLowerCase());
  // The page also polls for news every so often; without those polls, what reaches the bell came by push.
  await context.addInitScript(() => {
    const setIntervalAsPageWould = window.setInterval;
    window.setInterval = (handler, delay, ...args) =>
      delay >= 10_000 ? 0 : setIntervalAsPageWould(handler, delay, ...args);
  });
  const player = { name, page, pushed: [] };
  page.on("websocket", (socket) =>
    socket.on("framereceived", ({ payload }) => {
      try {
        player.pushed.push(JSON.parse(String(payload)));
      } catch {}
    }),
  );
  /** Calls the backend from inside the page, with the session the page stored; fails unless it succeeds. */
  player.api = async (method, path, body) => {
    const answer = await page.evaluate(
      async ({ url, method, body }) => {
        const headers = { Authorization: `Bearer ${localStorage.getItem("quillmere.auth.token")}` };
        if (body !== undefined) headers["Content-Type"] = "application/json";
        const response = await fetch(url, {
          method,
          headers,
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        const text = await response.text();
        return { status: response.status, text };
      },
      { url: apiBaseUrl + path, method, body },
    );
    check(
      answer.status >= 200 && answer.status < 300,
      `${name}: ${method} ${path} answered ${answer.status} ${answer.text}`,
    );
    return answer.text ? JSON.parse(answer.text) : undefined;
  };
  player.waitForPush = (type) =>
    waitFor(() => player.pushed.some((event) => event.type === type), `${name} to be pushed "${type}"`);
  player.shot = (label) => shot(`realserver-${label}`);
  return player;
}

async function registerPlayer(player, pageUrl, email) {
  const { page } = player;
  await page.goto(`${pageUrl}/`);
  await page.locator(".login-card").waitFor({ timeout: TIMEOUT_MS });
  await register(page, { email, username: player.name, password: "maze-runner-7" }, TIMEOUT_MS);
  await skipWelcomeTour(page, TIMEOUT_MS);
  check(
    await page.getByTitle(`Connected as ${player.name}`).isVisible(),
    `${player.name}: the title bar should name the player`,
  );
  player.id = (await player.api("GET", "/me")).id;
}

/** Opens the bell, waits for the entry with that title and message, screenshots it, closes the bell. */
async function expectBellEntry(player, title, message, label) {
  const { page } = player;
  await page.locator(".nb-button.unread").waitFor({ timeout: TIMEOUT_MS });
  await page.locator(".nb-button").click();
  const entry = page.locator(".nb-item").filter({ has: page.locator(".nb-item-title", { hasText: title }) });
  await entry.locator(".nb-message", { hasText: message }).waitFor({ timeout: TIMEOUT_MS });
  await player.shot(label);
  await page.locator(".nb-button").click();
  await page.locator(".nb-dropdown").waitFor({ state: "detached", timeout: TIMEOUT_MS });
}

async function openFriends(player) {
  await player.page.getByRole("navigation").getByRole("link", { name: "Friends" }).click();
  await player.page.locator(".friends-root").waitFor({ timeout: TIMEOUT_MS });
}

/** The row of the Friends screen's friend list that names `username`. */
function friendRow(player, username) {
  return player.page.locator(".friends-row", { has: player.page.locator(".friends-name", { hasText: username }) });
}

/** What the sidebar's party panel lists, as "name (state)" in slot order. */
async function partyPanelMembers(player) {
  const slots = player.page.locator(".party-panel .party-slot");
  const names = await slots.locator(".party-slot-name").allTextContents();
  const states = await slots.locator(".party-slot-state").allTextContents();
  return names.map((name, index) => `${name} (${states[index]})`).join(", ");
}

async function befriend(ivy, bram) {
  // Sent only once Ivy's push channel is open, so that her bell can learn of the request by push alone.
  await waitFor(
    async () => (await bram.api("GET", `/players/${encodeURIComponent(ivy.id)}`)).status === "online",
    "Ivy to be online",
  );
  await openFriends(bram);
  const addBox = bram.page.getByRole("textbox", { name: "Add friend by username…" });
  await addBox.fill("Iv");
  const suggestion = bram.page.locator(".friends-search-results").getByRole("option", { name: /Ivy/ });
  await suggestion.waitFor({ timeout: TIMEOUT_MS });
  await bram.shot("02-bram-search");
  await suggestion.click();
  await bram.page
    .locator(".toast-success", { hasText: "Friend request sent to Ivy." })
    .waitFor({ timeout: TIMEOUT_MS });
  await bram.page
    .locator(".friends-section", { hasText: "Outgoing Requests — 1" })
    .getByText("Ivy")
    .waitFor({ timeout: TIMEOUT_MS });

  await ivy.waitForPush("friend_request");
  await expectBellEntry(ivy, "Friend request", "Bram wants to be friends.", "03-ivy-friend-request");
  await openFriends(ivy);
  const incoming = ivy.page.locator(".friends-section", { hasText: "Incoming Requests — 1" });
  await incoming.getByText("Bram").waitFor({ timeout: TIMEOUT_MS });
  await ivy.shot("04-ivy-incoming-request");
  await incoming.getByRole("button", { name: "Accept" }).click();
  await ivy.page
    .locator(".toast-success", { hasText: "You are now friends with Bram." })
    .waitFor({ timeout: TIMEOUT_MS });
  await friendRow(ivy, "Bram").getByText("Online").waitFor({ timeout: TIMEOUT_MS });

  const bramsFriends = await bram.api("GET", "/friends");
  check(
    bramsFriends.length === 1 && bramsFriends[0].id === ivy.id && bramsFriends[0].status === "online",
    `Bram's friends should be Ivy, online: ${JSON.stringify(bramsFriends)}`,
  );
  // Bram's screen learns of the acceptance on its next load.
  await bram.page.reload();
  await openFriends(bram);
  await friendRow(bram, "Ivy").waitFor({ timeout: TIMEOUT_MS });
}

async function chat(ivy, bram) {
  // Bram keeps Ivy's tab in the dock but minimised: a minimised tab is not reloaded on a timer, so its unread
  // count can only come from the push.
  await friendRow(bram, "Ivy").getByRole("button", { name: "Message" }).click();
  const bramsPanel = bram.page.locator(".chatdock-panel", {
    has: bram.page.locator(".chatdock-head-name", { hasText: "Ivy" }),
  });
  await bramsPanel.waitFor({ timeout: TIMEOUT_MS });
  await bramsPanel.getByRole("button", { name: "Minimise" }).click();
  await bramsPanel.waitFor({ state: "detached", timeout: TIMEOUT_MS });
  const bramsTab = bram.page.locator(".chatdock-tab", { hasText: "Ivy" });

  const message = "Ready for the maze at eight?";
  await friendRow(ivy, "Bram").getByRole("button", { name: "Message" }).click();
  // Ivy's dock loaded its friend list before she had any friend, so the panel cannot go by Bram's name yet.
  const ivysPanel = ivy.page.locator(".chatdock-panel");
  await ivysPanel.locator(".chatdock-input").fill(message);
  await ivysPanel.getByRole("button", { name: "Send" }).click();
  await ivysPanel.locator(".chatdock-msg.mine .chatdock-bubble", { hasText: message }).waitFor({ timeout: TIMEOUT_MS });
  await ivy.shot("05-ivy-chat-sent");

  await bram.waitForPush("chat_message");
  await bramsTab.locator(".chatdock-tab-count", { hasText: "1" }).waitFor({ timeout: TIMEOUT_MS });
  await bram.shot("06-bram-chat-unread");
  await bramsTab.click();
  await bramsPanel
    .locator(".chatdock-msg.theirs .chatdock-bubble", { hasText: message })
    .waitFor({ timeout: TIMEOUT_MS });
  await bram.shot("07-bram-chat-received");
  await expectBellEntry(bram, "Ivy", message, "08-bram-chat-bell");
  await bramsPanel.getByRole("button", { name: "Minimise" }).click();
  await ivysPanel.getByRole("button", { name: "Minimise" }).click();
}

async function formParty(ivy, bram) {
  await friendRow(ivy, "Bram").getByRole("button", { name: "Invite" }).click();
  await ivy.page.locator(".toast-info", { hasText: "Invite sent to Bram." }).waitFor({ timeout: TIMEOUT_MS });

  await bram.waitForPush("party_invite");
  const invitation = bram.page.locator(".party-panel .party-invite", { hasText: "Ivy" });
  await invitation.waitFor({ timeout: TIMEOUT_MS });
  await bram.shot("09-bram-party-invite");
  await invitation.getByRole("button", { name: "Accept" }).click();
  await invitation.waitFor({ state: "detached", timeout: TIMEOUT_MS });

  const expected = "Ivy (Leader), Bram (Ready)";
  for (const player of [ivy, bram]) {
    await waitFor(
      async () => (await partyPanelMembers(player)) === expected,
      `${player.name}'s party panel to show ${expected}`,
    );
    check(
      (await player.page.locator(".party-panel .party-count").textContent()) === "2/3",
      `${player.name}'s party should count 2/3`,
    );
  }
  await friendRow(ivy, "Bram").getByRole("button", { name: "In Party" }).waitFor({ timeout: TIMEOUT_MS });

  const [ivysParty, bramsParty] = [await ivy.api("GET", "/party"), await bram.api("GET", "/party")];
  check(ivysParty.id === bramsParty.id, `Ivy and Bram should see the same party: ${ivysParty.id} and ${bramsParty.id}`);
  const members = bramsParty.members.map((member) => `${member.username}${member.isLeader ? " (leader)" : ""}`);
  check(
    members.join(", ") === "Ivy (leader), Bram",
    `the party should be Ivy (leader) and Bram, not ${members.join(", ")}`,
  );
  await ivy.shot("10-ivy-party");
  await bram.shot("11-bram-party");
}

await runScenario("realserver", { referenceServer: true }, async ({ baseUrl, apiBaseUrl, openBrowser }) => {
  const ivy = await openPlayer("Ivy", openBrowser, apiBaseUrl);
  const bram = await openPlayer("Bram", openBrowser, apiBaseUrl);
  await registerPlayer(ivy, baseUrl, "ivy@quillmere.test");
  await registerPlayer(bram, baseUrl, "bram@quillmere.test");
  await ivy.shot("01-ivy-home");
  await befriend(ivy, bram);
  await chat(ivy, bram);
  await formParty(ivy, bram);
});
