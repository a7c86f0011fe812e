import type { MouseEvent } from "react";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { startWindowDrag, toggleWindowMaximize } from "@/lib/bridge";
import { useAuth } from "@/lib/providers/AuthProvider";
import { TitleBarBrand } from "./TitleBarBrand";

const INTERACTIVE = "button, a, input, textarea, select";

export function TitleBar() {
  const { user } = useAuth();

  // The second press of a double click is handled here rather than by a dblclick listener, because once the
  // first press has started a window drag the desktop owns the pointer and the page may never see a dblclick.
  const onMouseDown = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    if ((event.target as Element).closest(INTERACTIVE)) return;
    if (event.detail === 2) void toggleWindowMaximize();
    else void startWindowDrag();
  };

  return (
    <header className="titlebar" onMouseDown={onMouseDown}>
      <div className="titlebar-slot" aria-hidden="true" />
      <TitleBarBrand />
      <div className="titlebar-user" title={user ? FIXED_TEXTS.connectedAsPrefix + user.username : undefined}>
        {user?.username}
      </div>
    </header>
  );
}
