import { act, screen } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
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
