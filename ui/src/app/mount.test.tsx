import { act, screen } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import { installFakeShell } from "@/test/fakeShell";
import { StartScreen } from "./frame/StartScreen";
import { mountApp } from "./mount";

it("replaces the start screen with the app's first screen, leaving nothing of it behind", async () => {
  const container = document.createElement("div");
  container.innerHTML = renderToStaticMarkup(<StartScreen />);
  const startScreen = container.firstElementChild!;
  document.body.append(container);

  const root = mountApp(container);
  expect(await screen.findByRole("button", { name: "Sign in" })).toBeInTheDocument();
  expect(startScreen.isConnected).toBe(false);
  expect(container.querySelector(".start-screen")).toBeNull();

  act(() => root.unmount());
  container.remove();
});

it("tells the patcher the stored download limit before the first screen shows", async () => {
  const shell = installFakeShell();
  localStorage.setItem("quillmere.settings", JSON.stringify({ download_limit: 2 * 1024 * 1024 }));
  const container = document.createElement("div");
  document.body.append(container);

  const root = mountApp(container);
  expect(shell.argsOf("patcher_set_download_limit")).toEqual([{ bytes_per_second: 2 * 1024 * 1024 }]);
  await screen.findByRole("button", { name: "Sign in" });

  act(() => root.unmount());
  container.remove();
  delete window.__QUILLMERE__;
});
