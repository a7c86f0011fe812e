import { act, screen } from "@testing-library/react";
import type { ShellBridge } from "@/lib/bridge";
import { renderApp } from "@/test/renderApp";
import { ROUTE_EVENT } from "./ShellRoutes";

describe("routes handed over by the launcher", () => {
  let routeHandlers: ((payload: unknown) => void)[];
  beforeEach(() => {
    routeHandlers = [];
    window.__QUILLMERE__ = {
      invoke: vi.fn<ShellBridge["invoke"]>().mockResolvedValue(null),
      listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
        if (event === ROUTE_EVENT) routeHandlers.push(handler);
        return () => {
          routeHandlers = routeHandlers.filter((registered) => registered !== handler);
        };
      }),
    };
  });
  afterEach(() => {
    delete window.__QUILLMERE__;
  });

  async function handOver(payload: unknown) {
    await vi.waitFor(() => expect(routeHandlers).toHaveLength(1));
    await act(async () => routeHandlers[0](payload));
  }

  it("opens the reset page on the link's token without reloading the page", async () => {
    const view = renderApp({ path: "/login" });
    await screen.findByRole("button", { name: "Sign in" });
    await handOver({ path: "/reset?token=Ab-_9" });
    expect(await screen.findByLabelText("New password")).toBeInTheDocument();
    expect(view.currentPath()).toBe("/reset?token=Ab-_9");
  });

  it.each([
    ["another origin's address", { path: "//evil.example/reset?token=a" }],
    ["a path that is not the page's", { path: "reset?token=a" }],
    ["a path that is no text", { path: ["/reset?token=a"] }],
    ["no path", {}],
    ["no payload", null],
  ])("ignores %s", async (_case, payload) => {
    const view = renderApp({ path: "/login" });
    await screen.findByRole("button", { name: "Sign in" });
    await handOver(payload);
    expect(view.currentPath()).toBe("/login");
    expect(screen.getByRole("button", { name: "Sign in" })).toBeInTheDocument();
  });
});
