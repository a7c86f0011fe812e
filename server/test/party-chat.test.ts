import assert from "node:assert/strict";
import { describe, test } from "node:test";
import type { AuthResult } from "@quillmere/common/records";
import { startServer } from "./helpers.ts";

const server = await startServer();

async function inviteAndAccept(leader: AuthResult, guest: AuthResult) {
  const invited = await server.call("POST", "/party/invite", {
    token: leader.token,
    body: { username: guest.user.username },
  });
  assert.equal(invited.status, 204);
  const invites = await server.call("GET", "/party/invites", { token: guest.token });
  const invite = invites.body.incoming.find((candidate: any) => candidate.fromUser.username === leader.user.username);
  assert.equal((await server.call("POST", `/party/invites/${invite.id}/accept`, { token: guest.token })).status, 204);
}

const memberIds = async (player: AuthResult) =>
  (await server.call("GET", "/party", { token: player.token })).body.members.map((member: any) => member.userId);

describe("party", () => {
  test("everyone starts alone as leader of a party of three places", async () => {
    const solo = await server.register("Soloist");
    const party = await server.call("GET", "/party", { token: solo.token });
    assert.equal(party.body.maxSize, 3);
    assert.deepEqual(party.body.members, [
      {
        userId: solo.user.id,
        username: "Soloist",
        isLeader: true,
        iconId: "pi_default",
        level: 1,
        clientVersion: "",
        online: false,
      },
    ]);
    assert.equal(
      (await server.call("GET", "/party", { token: solo.token })).body.id,
      party.body.id,
      "the same party each time",
    );
  });

  test("invites fill the party to three; the leader removes, a leaver hands over the lead", async () => {
    const [lead, second, third, fourth] = await Promise.all(
      ["Leader", "Second", "Thirdly", "Fourthly"].map((name) => server.register(name)),
    );
    for (const friend of [second!, third!, fourth!]) await server.befriend(lead!, friend);

    await server.call("POST", "/me/client-version", { token: second!.token, body: { version: "1.0.0" } });
    await inviteAndAccept(lead!, second!);
    await server.call("POST", "/party/invite", { token: lead!.token, body: { username: "Thirdly" } });
    const outgoing = (await server.call("GET", "/party/invites", { token: lead!.token })).body.outgoing;
    assert.deepEqual(
      outgoing.map((invite: any) => invite.toUser.username),
      ["Thirdly"],
    );
    const full = await server.call("POST", "/party/invite", { token: lead!.token, body: { username: "Fourthly" } });
    assert.equal(full.status, 409, "two members and one pending invitation fill the party");

    const incoming = (await server.call("GET", "/party/invites", { token: third!.token })).body.incoming[0];
    await server.call("POST", `/party/invites/${incoming.id}/accept`, { token: third!.token });
    const party = await server.call("GET", "/party", { token: second!.token });
    assert.deepEqual(
      party.body.members.map((member: any) => [member.username, member.isLeader, member.clientVersion]),
      [
        ["Leader", true, ""],
        ["Second", false, "1.0.0"],
        ["Thirdly", false, ""],
      ],
    );

    const notLeader = await server.call("DELETE", `/party/members/${third!.user.id}`, { token: second!.token });
    assert.equal(notLeader.status, 403);
    assert.equal((await server.call("DELETE", `/party/members/${third!.user.id}`, { token: lead!.token })).status, 204);
    assert.deepEqual(await memberIds(third!), [third!.user.id], "the removed member is alone again");
    const rejoin = await server.call("POST", `/party/${party.body.id}/rejoin`, { token: third!.token });
    assert.equal(rejoin.status, 404, "a removed member cannot rejoin");

    assert.equal((await server.call("DELETE", "/party", { token: lead!.token })).status, 204);
    const after = await server.call("GET", "/party", { token: second!.token });
    assert.deepEqual(
      after.body.members.map((member: any) => [member.username, member.isLeader]),
      [["Second", true]],
    );

    assert.equal((await server.call("POST", `/party/${party.body.id}/rejoin`, { token: lead!.token })).status, 204);
    assert.deepEqual(await memberIds(second!), [second!.user.id, lead!.user.id], "a member who left may come back");
  });

  test("invitations go to friends only and are answered by their recipient", async () => {
    const host = await server.register("Hostess");
    const pal = await server.register("Palomino");
    const outsider = await server.register("Outsider");
    await server.befriend(host, pal);
    const cases: [string, number][] = [
      ["Outsider", 403],
      ["Hostess", 409],
      ["Nobody", 404],
    ];
    for (const [username, status] of cases) {
      assert.equal(
        (await server.call("POST", "/party/invite", { token: host.token, body: { username } })).status,
        status,
        username,
      );
    }
    await server.call("POST", "/party/invite", { token: host.token, body: { username: "Palomino" } });
    assert.equal(
      (await server.call("POST", "/party/invite", { token: host.token, body: { username: "Palomino" } })).status,
      409,
    );
    const invite = (await server.call("GET", "/party/invites", { token: pal.token })).body.incoming[0];
    assert.equal(invite.partyId, (await server.call("GET", "/party", { token: host.token })).body.id);

    for (const [method, path] of [
      ["POST", `/party/invites/${invite.id}/accept`],
      ["POST", `/party/invites/${invite.id}/reject`],
      ["DELETE", `/party/invites/${invite.id}`],
    ] as const) {
      assert.equal((await server.call(method, path, { token: outsider.token })).status, 404, `${method} ${path}`);
    }
    assert.equal((await server.call("POST", `/party/invites/${invite.id}/reject`, { token: pal.token })).status, 204);
    assert.deepEqual((await server.call("GET", "/party/invites", { token: host.token })).body.outgoing, []);

    await server.call("POST", "/party/invite", { token: host.token, body: { username: "Palomino" } });
    const second = (await server.call("GET", "/party/invites", { token: host.token })).body.outgoing[0];
    assert.equal((await server.call("DELETE", `/party/invites/${second.id}`, { token: host.token })).status, 204);
    assert.equal((await server.call("POST", `/party/invites/${second.id}/accept`, { token: pal.token })).status, 404);
  });

  test("party chat needs company and shows what was said since joining", async () => {
    const first = await server.register("Firstborn");
    const later = await server.register("Latecomer");
    await server.befriend(first, later);
    const alone = await server.call("POST", "/party/messages", { token: first.token, body: { body: "anyone?" } });
    assert.equal(alone.status, 409);

    await inviteAndAccept(first, later);
    server.clock.now += 1000;
    const sent = await server.call("POST", "/party/messages", { token: first.token, body: { body: "  hello  " } });
    assert.equal(sent.status, 200);
    assert.deepEqual(sent.body.fromUser, { id: first.user.id, username: "Firstborn" });
    assert.equal(sent.body.body, "hello");
    const read = await server.call("GET", "/party/messages", { token: later.token });
    assert.deepEqual(read.body, [sent.body]);
    for (const body of [{ body: "   " }, { body: "x".repeat(501) }, {}]) {
      assert.equal((await server.call("POST", "/party/messages", { token: first.token, body })).status, 400);
    }
  });
});

describe("direct chat", () => {
  test("messages, threads with unread counts and read receipts", async () => {
    const quin = await server.register("Quintus");
    const rosa = await server.register("Rosalind");
    await server.befriend(quin, rosa);
    const first = await server.call("POST", `/messages/${rosa.user.id}`, {
      token: quin.token,
      body: { body: "first" },
    });
    server.clock.now += 1000;
    await server.call("POST", `/messages/${rosa.user.id}`, { token: quin.token, body: { body: "second" } });
    assert.deepEqual(Object.keys(first.body).sort(), ["body", "createdAt", "fromId", "id", "toId"]);

    const threads = await server.call("GET", "/messages/threads", { token: rosa.token });
    assert.equal(threads.body.length, 1);
    assert.deepEqual(threads.body[0].otherUser, { id: quin.user.id, username: "Quintus" });
    assert.equal(threads.body[0].lastMessage.body, "second");
    assert.equal(threads.body[0].unreadCount, 2);

    assert.equal((await server.call("POST", `/messages/${quin.user.id}/read`, { token: rosa.token })).status, 204);
    const conversation = await server.call("GET", `/messages/${rosa.user.id}`, { token: quin.token });
    assert.deepEqual(
      conversation.body.map((message: any) => message.body),
      ["first", "second"],
    );
    assert.ok(conversation.body.every((message: any) => typeof message.readAt === "string"));
    assert.equal((await server.call("GET", "/messages/threads", { token: rosa.token })).body[0].unreadCount, 0);
    assert.equal((await server.call("GET", "/messages/threads", { token: quin.token })).body[0].unreadCount, 0);
  });

  test("reaches friends and party mates only, never across a block, and never oneself", async () => {
    const sam = await server.register("Samwise");
    const tia = await server.register("Tiana");
    const uma = await server.register("Umaira");
    await server.befriend(sam, uma);
    assert.equal(
      (await server.call("POST", `/messages/${tia.user.id}`, { token: sam.token, body: { body: "hi" } })).status,
      403,
    );
    assert.equal(
      (await server.call("POST", `/messages/${sam.user.id}`, { token: sam.token, body: { body: "hi" } })).status,
      403,
    );
    assert.equal(
      (await server.call("POST", "/messages/usr_missing", { token: sam.token, body: { body: "hi" } })).status,
      404,
    );

    await server.call("POST", `/players/${sam.user.id}/block`, { token: uma.token });
    assert.equal(
      (await server.call("POST", `/messages/${uma.user.id}`, { token: sam.token, body: { body: "hi" } })).status,
      404,
    );
  });

  test("nobody reads a conversation they are not part of", async () => {
    const vera = await server.register("Verity");
    const wes = await server.register("Wesley");
    const xan = await server.register("Xanthe");
    await server.befriend(vera, wes);
    await server.call("POST", `/messages/${wes.user.id}`, { token: vera.token, body: { body: "private" } });
    const snooped = await server.call("GET", `/messages/${wes.user.id}`, { token: xan.token });
    assert.deepEqual(snooped.body, []);
    assert.deepEqual((await server.call("GET", "/messages/threads", { token: xan.token })).body, []);
  });
});

describe("blocking in a party", () => {
  /** A party led by the first of three new players, all friends of the leader. */
  async function partyOfThree(names: [string, string, string]) {
    const [lead, second, third] = await Promise.all(names.map((name) => server.register(name)));
    for (const friend of [second!, third!]) await server.befriend(lead!, friend);
    await inviteAndAccept(lead!, second!);
    await inviteAndAccept(lead!, third!);
    const partyId = (await server.call("GET", "/party", { token: lead!.token })).body.id as string;
    return { lead: lead!, second: second!, third: third!, partyId };
  }

  test("puts the blocked player out of the blocker's party, whoever leads, and tells the others", async () => {
    const cases = [
      {
        names: ["BlockLead1", "BlockMate1", "Bystander1"],
        blocker: "lead",
        blocked: "second",
        newLeader: "BlockLead1",
      },
      {
        names: ["BlockLead2", "BlockMate2", "Bystander2"],
        blocker: "second",
        blocked: "lead",
        newLeader: "BlockMate2",
      },
    ] as const;
    for (const { names, blocker, blocked, newLeader } of cases) {
      const party = await partyOfThree([...names]);
      const bystanderSocket = await server.connect(party.third.token);
      const blockedSocket = await server.connect(party[blocked].token);
      const reply = await server.call("POST", `/players/${party[blocked].user.id}/block`, {
        token: party[blocker].token,
      });
      assert.equal(reply.status, 204);
      await bystanderSocket.next("party_update");
      await blockedSocket.next("party_update");

      const left = await server.call("GET", "/party", { token: party.third.token });
      assert.deepEqual(
        left.body.members.map((member: any) => [member.username, member.isLeader]),
        [
          [party[blocker].user.username, party[blocker].user.username === newLeader],
          [party.third.user.username, false],
        ],
        names.join(),
      );
      assert.deepEqual(await memberIds(party[blocked]), [party[blocked].user.id], "the blocked player is alone");
      const rejoin = await server.call("POST", `/party/${party.partyId}/rejoin`, { token: party[blocked].token });
      assert.equal(rejoin.status, 404, `${names.join()}: no way back`);
      bystanderSocket.socket.close();
      blockedSocket.socket.close();
    }
  });

  test("a member who left cannot come back to a party that holds someone they blocked or who blocked them", async () => {
    // Blocked after leaving: the rejoin record between them goes.
    const first = await partyOfThree(["LeftLead", "LeftMate", "LeftThird"]);
    assert.equal((await server.call("DELETE", "/party", { token: first.third.token })).status, 204);
    await server.call("POST", `/players/${first.third.user.id}/block`, { token: first.second.token });
    assert.equal(
      (await server.call("POST", `/party/${first.partyId}/rejoin`, { token: first.third.token })).status,
      404,
    );

    // Blocked by someone who joined after the player left: the party's members are checked at the rejoin.
    const second = await partyOfThree(["LaterLead", "LaterMate", "LaterThird"]);
    assert.equal((await server.call("DELETE", "/party", { token: second.third.token })).status, 204);
    assert.equal((await server.call("DELETE", "/party", { token: second.second.token })).status, 204);
    const newcomer = await server.register("Newcomer");
    await server.call("POST", `/players/${second.third.user.id}/block`, { token: newcomer.token });
    await server.befriend(second.lead, newcomer);
    await inviteAndAccept(second.lead, newcomer);
    assert.equal(
      (await server.call("POST", `/party/${second.partyId}/rejoin`, { token: second.third.token })).status,
      404,
    );
    assert.deepEqual(await memberIds(second.lead), [second.lead.user.id, newcomer.user.id]);
    // The one who left without any block between them still may.
    assert.equal(
      (await server.call("POST", `/party/${second.partyId}/rejoin`, { token: second.second.token })).status,
      204,
    );
  });

  test("an invitation cannot bring a player into a party with someone who blocked them", async () => {
    const host = await server.register("InviteHost");
    const guest = await server.register("InviteGuest");
    const member = await server.register("InviteMember");
    await server.befriend(host, guest);
    await server.befriend(host, member);
    await server.call("POST", "/party/invite", { token: host.token, body: { username: "InviteGuest" } });
    await inviteAndAccept(host, member);
    await server.call("POST", `/players/${guest.user.id}/block`, { token: member.token });
    const invite = (await server.call("GET", "/party/invites", { token: guest.token })).body.incoming[0];
    assert.equal((await server.call("POST", `/party/invites/${invite.id}/accept`, { token: guest.token })).status, 404);
    assert.deepEqual(await memberIds(host), [host.user.id, member.user.id]);
  });
});
