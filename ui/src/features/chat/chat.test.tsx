import { fireEvent, screen } from "@testing-library/react";
import { useEffect } from "react";
import type { ChatMessage, PartyMessage } from "../../lib/backend/types";
import { renderWithProviders, testUser } from "../../test/renderApp";
import { ChatDock } from "./ChatDock";
import { useChatDock } from "./ChatDockProvider";
import { clockTime, countLabel, keepLastLogEntries, markReadBy, partyLogEntries, partyTimeline } from "./chatRules";

function message(id: string, fromId: string, toId: string, readAt?: string): ChatMessage {
  return { id, fromId, toId, body: id, createdAt: "2025-01-01T10:00:00.000Z", readAt };
}

describe("read receipts", () => {
  it("marks only the user's unread messages to that friend", () => {
    const now = "2025-01-01T12:00:00.000Z";
    const before = [
      message("mine_unread", "me", "mira"),
      message("mine_read", "me", "mira", "2025-01-01T11:00:00.000Z"),
      message("theirs", "mira", "me"),
      message("to_other", "me", "corvin"),
    ];
    const after = markReadBy(before, "mira", "me", now);
    expect(after.map((entry) => entry.readAt)).toEqual([now, "2025-01-01T11:00:00.000Z", undefined, undefined]);
  });
});

describe("party log", () => {
  it("names joins and leaves and keeps the last 80", () => {
    const at = new Date("2025-01-01T10:00:00.000Z");
    const entries = partyLogEntries(new Map([["a", "Ann"], ["b", ""]]), new Map([["a", "Ann"], ["c", "Cid"]]), at);
    expect(entries).toEqual([
      { id: `j-c-${at.getTime()}`, time: at.toISOString(), kind: "join", name: "Cid" },
      { id: `l-b-${at.getTime()}`, time: at.toISOString(), kind: "leave", name: "b" },
    ]);
    const many = Array.from({ length: 85 }, (_, index) => ({ ...entries[0], id: String(index) }));
    expect(keepLastLogEntries(many).map((entry) => entry.id)).toEqual(many.slice(5).map((entry) => entry.id));
  });

  it("merges messages and entries by time", () => {
    const said: PartyMessage = { id: "m", fromUser: { id: "a", username: "Ann" }, body: "hi", createdAt: "2025-01-01T10:05:00.000Z" };
    const joined = { id: "j", time: "2025-01-01T10:00:00.000Z", kind: "join" as const, name: "Ann" };
    expect(partyTimeline([said], [joined]).map((item) => item.kind)).toEqual(["log", "message"]);
  });
});

it.each([
  [9, "9"],
  [10, "9+"],
])("shows an unread count of %i as %s", (count, label) => expect(countLabel(count)).toBe(label));

it("writes nothing for an unreadable time", () => expect(clockTime("not a time", "en")).toBe(""));

function OpenTabs({ ids }: { ids: string[] }) {
  const { openFriend } = useChatDock();
  useEffect(() => ids.forEach(openFriend), [ids, openFriend]);
  return null;
}

describe("compose", () => {
  function renderDock() {
    return renderWithProviders(
      <>
        <OpenTabs ids={["usr_mira"]} />
        <ChatDock />
      </>,
      { user: testUser() },
    );
  }

  it("cuts a 501-character paste to 500", async () => {
    renderDock();
    const field = await screen.findByRole("textbox");
    fireEvent.change(field, { target: { value: "x".repeat(501) } });
    expect(field).toHaveValue("x".repeat(500));
  });

  it("does not offer sending a message of spaces", async () => {
    renderDock();
    const field = await screen.findByRole("textbox");
    fireEvent.change(field, { target: { value: "    " } });
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
  });
});
