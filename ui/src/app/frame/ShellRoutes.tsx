import { useEffect } from "react";
import { useNavigate } from "react-router";
import { listen } from "@/lib/bridge";

/** The launcher's event asking the page to show one of its routes: a link it was given from outside the page. */
export const ROUTE_EVENT = "launcher:route";

/** The path in the event's payload, when it is one of the page's own (not another origin's "//host/..."). */
function pagePath(payload: unknown): string | null {
  const path = typeof payload === "object" && payload !== null ? (payload as { path?: unknown }).path : undefined;
  return typeof path === "string" && path.startsWith("/") && !path.startsWith("//") ? path : null;
}

/**
 * Follows the routes that the launcher hands over while it runs (a password-reset link opened from the e-mail)
 * with the page's router, so that the page keeps its state and is not reloaded. The launcher has already refused
 * every link that the page does not take from outside.
 */
export function ShellRoutes() {
  const navigate = useNavigate();
  useEffect(
    () =>
      listen(ROUTE_EVENT, (payload) => {
        const path = pagePath(payload);
        if (path) void navigate(path);
      }),
    [navigate],
  );
  return null;
}
