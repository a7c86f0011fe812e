import { fireEvent } from "@testing-library/react";
import type { Mock } from "vitest";
import type { ShellBridge } from "@/lib/bridge";
import { renderApp } from "@/test/renderApp";

describe("title bar", () => {
  let shellInvoke: Mock<ShellBridge["invoke"]>;
  beforeEach(() => {
    shellInvoke = vi.fn<ShellBridge["invoke"]>().mockResolvedValue(null);
    window.__QUILLMERE__ = { invoke: shellInvoke, listen: vi.fn(() => () => {}) };
  });
  afterEach(() => {
    delete window.__QUILLMERE__;
  });

  function titleBar() {
    return document.querySelector<HTMLElement>(".titlebar")!;
  }

  it.each([
    ["a primary press drags the window", { button: 0, detail: 1 }, ["window:start_dragging"]],
    ["the second press of a double click toggles maximise", { button: 0, detail: 2 }, ["window:toggle_maximize"]],
    ["a secondary press does nothing", { button: 2, detail: 1 }, undefined],
  ])("%s", async (_name, press, command) => {
    renderApp({ path: "/login" });
    fireEvent.mouseDown(titleBar().querySelector(".titlebar-brand")!, press);
    if (command) await vi.waitFor(() => expect(shellInvoke).toHaveBeenCalledWith(...command));
    else {
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(shellInvoke).not.toHaveBeenCalled();
    }
  });

  it("does not move the window for a press on a control inside it", async () => {
    renderApp({ path: "/login" });
    const button = document.createElement("button");
    titleBar().appendChild(button);
    fireEvent.mouseDown(button, { button: 0, detail: 1 });
    fireEvent.mouseDown(button, { button: 0, detail: 2 });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(shellInvoke).not.toHaveBeenCalled();
  });
});
