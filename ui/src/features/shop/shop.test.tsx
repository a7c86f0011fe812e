import { configure, screen, waitFor, within } from "@testing-library/react";
import { backend, RequestError } from "@/lib/backend";
import type { CreditPurchase, User } from "@/lib/backend/types";
import { renderApp, testUser } from "@/test/renderApp";
import { isWebAddress } from "@quillmere/common/records";
import { formatPriceCents } from "./CreditsDialog";

// The screens load through the mock's delays; a busy machine needs more than the default second.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => vi.restoreAllMocks());

function userWith(soft: number, premium: number): User {
  return { ...testUser(), currency: { soft, premium } };
}

function storedUser(): User {
  return JSON.parse(localStorage.getItem("quillmere.auth.user")!) as User;
}

async function openShop(user: User) {
  const app = renderApp({ path: "/shop", user });
  await screen.findByRole("heading", { name: "Profile Icons" });
  return app;
}

function iconCard(name: string): HTMLElement {
  return screen.getByRole("heading", { name }).closest("article")!;
}

describe("shop prices", () => {
  it.each([
    [199, "$1.99"],
    [500, "$5.00"],
    [1999, "$19.99"],
    [5, "$0.05"],
  ])("writes %i cents as %s", (cents, text) => {
    expect(formatPriceCents(cents)).toBe(text);
  });

  it.each([
    ["https://checkout.example/session/1", true],
    ["http://127.0.0.1:8080/checkout", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["not an address", false],
  ])("accepts %s as a checkout address: %s", (address, accepted) => {
    expect(isWebAddress(address)).toBe(accepted);
  });
});

describe("icon purchases on the mock", () => {
  it.each([
    ["soft currency", "Ember", "800 G", userWith(500, 0), "Need 300 more G."],
    ["premium currency", "Crown", "400 ✦", userWith(5000, 120), "Need 280 more ✦."],
  ])("refuses with %s below the price and says how much is missing", async (_case, icon, price, user, text) => {
    const app = await openShop(user);
    await app.userEvent.click(within(iconCard(icon)).getByRole("button", { name: price }));
    const toast = await screen.findByRole("alert");
    expect(toast).toHaveTextContent("Insufficient funds");
    expect(toast).toHaveTextContent(text);
    expect(storedUser().currency).toEqual(user.currency);
    expect(storedUser().ownedIconIds).not.toContain(icon);
  });

  it("deducts the price locally, adds the icon and leaves a purchase notice", async () => {
    const app = await openShop(userWith(1000, 0));
    await app.userEvent.click(within(iconCard("Ember")).getByRole("button", { name: "800 G" }));
    expect(await screen.findByText("Ember added to your collection.")).toBeInTheDocument();
    expect(storedUser().currency.soft).toBe(200);
    expect(storedUser().ownedIconIds).toContain("pi_ember");
    expect(within(iconCard("Ember")).getByText("Owned")).toBeInTheDocument();
    expect(localStorage.getItem("quillmere.notifications.usr_demo")).toContain('"kind":"purchase"');
  });
});

describe("icon purchases against a backend", () => {
  it("adopts the user the backend answers", async () => {
    const buyer = userWith(1000, 0);
    vi.spyOn(backend, "buyIcon").mockResolvedValue({
      ...buyer,
      currency: { soft: 200, premium: 0 },
      ownedIconIds: [...buyer.ownedIconIds, "pi_ember"],
    });
    const app = await openShop(buyer);
    await app.userEvent.click(within(iconCard("Ember")).getByRole("button", { name: "800 G" }));
    expect(await screen.findByText("Ember added to your collection.")).toBeInTheDocument();
    expect(backend.buyIcon).toHaveBeenCalledWith("pi_ember", "soft");
    expect(storedUser().currency.soft).toBe(200);
  });

  it.each([
    [
      "a 400 naming insufficient funds",
      new RequestError(400, { error: "bad_request", message: "INSUFFICIENT funds" }),
      "Insufficient funds",
      "Need 0 more G.",
    ],
    [
      "another refusal with a message",
      new RequestError(409, { error: "conflict", message: "Already owned" }),
      "Purchase failed",
      "Already owned",
    ],
    ["a failure without a message", new TypeError("Failed to fetch"), "Purchase failed", "Something went wrong."],
  ])("reports %s", async (_case, failure, title, text) => {
    vi.spyOn(backend, "buyIcon").mockRejectedValue(failure);
    const app = await openShop(userWith(1000, 0));
    await app.userEvent.click(within(iconCard("Ember")).getByRole("button", { name: "800 G" }));
    const toast = await screen.findByRole("alert");
    expect(toast).toHaveTextContent(title);
    expect(toast).toHaveTextContent(text);
    expect(storedUser().currency.soft).toBe(1000);
  });
});

describe("shop items", () => {
  it("shows featured items first, then categories, and only announces that items cannot be bought yet", async () => {
    const app = await openShop(testUser());
    const featured = screen.getByRole("heading", { name: "Featured" }).parentElement!;
    const blade = within(featured).getByRole("heading", { name: "Thorn Blade" }).closest("article")!;
    expect(within(blade).getByText("Sale")).toHaveClass("badge-sale");
    expect(within(blade).getByText("2,400")).toHaveClass("shop-price-original");
    // Owned items sit in their category, marked as owned.
    const champions = screen.getByRole("heading", { name: "Champions" }).parentElement!;
    expect(within(champions).getByRole("heading", { name: "Ivywarden" }).closest("article")).toHaveClass("owned");

    await app.userEvent.click(within(blade).getByRole("button", { name: /1,800 G/ }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Weapons not purchasable yet.");
  });
});

describe("credits dialog", () => {
  async function openCredits() {
    const app = await openShop(testUser());
    await app.userEvent.click(screen.getByRole("button", { name: /Buy credits/ }));
    const dialog = screen.getByRole("dialog", { name: "Get Credits" });
    await within(dialog).findByText("$4.99");
    return { app, dialog };
  }

  it("credits at once, adopts the user and closes", async () => {
    vi.spyOn(backend, "buyCredits").mockResolvedValue({ kind: "credited", user: userWith(2450, 620) });
    const { app, dialog } = await openCredits();
    await app.userEvent.click(within(dialog).getAllByRole("button", { name: "Buy" })[0]);
    expect(await screen.findByText("+500 ✦")).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: "Get Credits" })).not.toBeInTheDocument();
    expect(storedUser().currency.premium).toBe(620);
  });

  it("opens the checkout page in a separate browser window and stays open", async () => {
    vi.spyOn(backend, "buyCredits").mockResolvedValue({ kind: "checkout", url: "https://checkout.example/s/1" });
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { app, dialog } = await openCredits();
    await app.userEvent.click(within(dialog).getAllByRole("button", { name: "Buy" })[1]);
    expect(await screen.findByText("Opening checkout")).toBeInTheDocument();
    expect(open).toHaveBeenCalledWith("https://checkout.example/s/1", "_blank", "noopener,noreferrer");
    expect(screen.getByRole("dialog", { name: "Get Credits" })).toBeInTheDocument();
  });

  it.each([
    [
      "a checkout address that is not a web page",
      () =>
        new Promise<CreditPurchase>((resolve) =>
          setTimeout(() => resolve({ kind: "checkout", url: "javascript:alert(1)" }), 50),
        ),
      "Could not complete the purchase.",
    ],
    ["the mock, which needs a backend", undefined, "The friend system needs the backend."],
  ])("refuses %s", async (_case, answer, text) => {
    if (answer) vi.spyOn(backend, "buyCredits").mockImplementation(answer);
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { app, dialog } = await openCredits();
    const buttons = within(dialog).getAllByRole("button", { name: "Buy" });
    await app.userEvent.click(buttons[0]);
    expect(buttons[1]).toBeDisabled();
    expect(buttons[0]).toHaveTextContent("…");
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(open).not.toHaveBeenCalled();
    await waitFor(() => expect(buttons[1]).toBeEnabled());
  });
});
