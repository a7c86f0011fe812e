import { useEffect, useState } from "react";

function pageIsVisible(): boolean {
  return document.visibilityState === "visible";
}

/**
 * False while the page is hidden (the window minimised or put away in the tray), so that polling and the picture
 * can rest and nothing counts as read that nobody could see.
 */
export function usePageVisible(): boolean {
  const [visible, setVisible] = useState(pageIsVisible);
  useEffect(() => {
    const onChange = () => setVisible(pageIsVisible());
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);
  return visible;
}
