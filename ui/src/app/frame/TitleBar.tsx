import type { MouseEvent } from "react";
import { BrandMark } from "../../components/BrandLogo";
import { FIXED_TEXTS } from "../../i18n/fixed";
import { startWindowDrag, toggleWindowMaximize } from "../../lib/bridge";
import { useAuth } from "../providers/AuthProvider";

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
      <div className="titlebar-brand">
        <BrandMark size={16} className="titlebar-logo" />
        <span className="titlebar-name">{FIXED_TEXTS.product}</span>
      </div>
      <div className="titlebar-user" title={user ? FIXED_TEXTS.connectedAsPrefix + user.username : undefined}>
        {user?.username}
      </div>
    </header>
  );
}
