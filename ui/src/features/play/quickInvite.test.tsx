import { act, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backend } from "@/lib/backend";
import type { Friend, Presence } from "@/lib/backend/types";
import { renderApp, renderWithProviders, testUser } from "@/test/renderApp";
import { INVITE_COOLDOWN_MS, QUICK_INVITE_COLLAPSED_KEY, QuickInvite } from "./QuickInvite";

const user = testUser();

function friend(id: string, status: Presence, isFavorite = false): Friend {
  return { id, username: id, avatarUrl: "", status, iconId: "pi_default", isFavorite };
}

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function renderOpenList(friends: Friend[]) {
  localStorage.setItem(QUICK_INVITE_COLLAPSED_KEY, "0");
  vi.spyOn(backend, "getFriends").mockResolvedValue(friends);
  const view = renderWithProviders(<QuickInvite />, { user });
  await flush(300);
  return view;
}

function rowNames(): string[] {
  return Array.from(document.querySelectorAll(".play-suggestion-name"), (name) => name.textContent ?? "");
}

function addButton(name: string): HTMLElement {
  const row = screen.getByText(name, { exact: false, selector: ".play-suggestion-name" }).closest(".play-suggestion");
  return within(row as HTMLElement).getByRole("button");
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("quick invite", () => {
  it("starts as a pill on the Play screen, and remembers being opened and closed", async () => {
    renderApp({ path: "/play", user });
    // The sign-in is confirmed before the screen mounts and asks for the friends.
    for (let step = 0; step < 50 && !screen.queryByRole("button", { name: "Invite 2" }); step++) await flush(100);

    const pill = screen.getByRole("button", { name: "Invite 2" });
    expect(pill.querySelector(".play-suggestions-dot")).toHaveClass("on");

    await act(async () => pill.click());
    expect(localStorage.getItem(QUICK_INVITE_COLLAPSED_KEY)).toBe("0");
    expect(screen.getByText("2 online")).toBeInTheDocument();
    expect(rowNames()).toEqual(["★ MiraVale", "Corvin"]);

    await act(async () => screen.getByRole("button", { name: "Close" }).click());
    expect(localStorage.getItem(QUICK_INVITE_COLLAPSED_KEY)).toBe("1");
    expect(screen.queryByText("Quick invite")).not.toBeInTheDocument();
  });

  it("lists available friends who are not in the party, favourites first, then by name", async () => {
    await renderOpenList([
      friend("zed", "online"),
      friend("Ébène", "in_lobby"),
      friend("bob", "online", true),
      friend("away", "away"),
      friend("busy", "in_match"),
      friend("gone", "offline", true),
      friend(user.id, "online"),
      friend("Alma", "online", true),
    ]);
    expect(rowNames()).toEqual(["★ Alma", "★ bob", "Ébène", "zed"]);
    expect(screen.getAllByText("Favourite")).toHaveLength(2);
    expect(screen.getAllByText("Friend")).toHaveLength(2);
  });

  it("shows skeleton rows while loading and the empty text when nobody is available", async () => {
    localStorage.setItem(QUICK_INVITE_COLLAPSED_KEY, "0");
    vi.spyOn(backend, "getFriends").mockResolvedValue([friend("away", "away")]);
    renderWithProviders(<QuickInvite />, { user });
    expect(document.querySelectorAll(".play-suggestions .skeleton")).toHaveLength(3);

    await flush(300);
    expect(document.querySelector(".play-suggestions .skeleton")).toBeNull();
    expect(screen.getByText("No friends online right now.")).toBeInTheDocument();
  });

  it("invites into the local party until it is full, then locks the remaining buttons", async () => {
    await renderOpenList([friend("Alma", "online"), friend("Bram", "online"), friend("Cato", "online")]);

    await act(async () => addButton("Alma").click());
    await act(async () => addButton("Bram").click());

    expect(rowNames()).toEqual(["Cato"]);
    expect(addButton("Cato")).toBeDisabled();
    expect(addButton("Cato")).toHaveAttribute("title", "You aren't the party leader");
  });

  it("keeps the button disabled for a moment after a server invitation", async () => {
    vi.spyOn(backend, "getParty").mockResolvedValue({ id: "party_1", maxSize: 3, members: [] });
    vi.spyOn(backend, "getPartyInvites").mockResolvedValue({ incoming: [], outgoing: [] });
    const sendInvite = vi.spyOn(backend, "inviteToParty").mockResolvedValue();
    await renderOpenList([friend("Alma", "online")]);

    await act(async () => addButton("Alma").click());
    expect(sendInvite).toHaveBeenCalledWith("Alma");
    expect(addButton("Alma")).toBeDisabled();

    await flush(INVITE_COOLDOWN_MS);
    expect(addButton("Alma")).toBeEnabled();
  });
});
