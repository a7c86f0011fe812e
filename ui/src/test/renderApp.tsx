import { render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactElement } from "react";
import { MemoryRouter, useLocation } from "react-router";
import "@/i18n";
import { AppProviders, AppRoot } from "@/app/App";
import { DEMO_USER } from "@/lib/backend/mockData";
import { TOKEN_KEY, USER_KEY } from "@/lib/backend/session";
import type { User } from "@/lib/backend/types";

/** The mock backend's own account, so that restoring the sign-in confirms it unchanged. */
export function testUser(): User {
  return structuredClone(DEMO_USER);
}

export function storeTestSignIn(user: User = testUser()): void {
  localStorage.setItem(TOKEN_KEY, "mock_jwt_test@quillmere.test");
  localStorage.setItem(USER_KEY, JSON.stringify(user));
}

interface RenderOptions {
  /** The address the page starts at. */
  path?: string;
  /** Signed in as this user; signed out when absent. */
  user?: User;
}

/** Renders `ui` inside every state service and a router, as the page does. */
export function renderWithProviders(ui: ReactElement, { path = "/", user }: RenderOptions = {}) {
  if (user) storeTestSignIn(user);
  let currentPath = "";
  function LocationProbe() {
    const location = useLocation();
    currentPath = location.pathname + location.search;
    return null;
  }
  const view = render(
    <AppProviders>
      <MemoryRouter initialEntries={[path]}>
        {ui}
        <LocationProbe />
      </MemoryRouter>
    </AppProviders>,
  );
  return { ...view, userEvent: userEvent.setup(), currentPath: () => currentPath };
}

/** The whole page (title bar, routes, frame) at `path`. */
export function renderApp(options: RenderOptions = {}) {
  return renderWithProviders(<AppRoot />, options);
}
