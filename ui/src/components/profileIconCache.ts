import { useEffect, useSyncExternalStore } from "react";
import { backend } from "@/lib/backend";
import type { ProfileIcon } from "@/lib/backend/types";

export const FALLBACK_ICON_ID = "pi_default";

let icons: Map<string, ProfileIcon> | null = null;
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function snapshot(): Map<string, ProfileIcon> | null {
  return icons;
}

/** One request per page life feeds every icon on screen; a failed request may be retried by the next widget. */
function ensureLoaded(): void {
  if (icons || loading) return;
  loading = backend
    .getProfileIcons()
    .then((list) => {
      icons = new Map(list.map((icon) => [icon.id, icon]));
      listeners.forEach((listener) => listener());
    })
    .catch(() => {})
    .finally(() => {
      loading = null;
    });
}

/** The record drawn for `iconId`: its own, else the fallback icon's; undefined until the icons have arrived. */
export function useProfileIcon(iconId: string | undefined): ProfileIcon | undefined {
  const loaded = useSyncExternalStore(subscribe, snapshot);
  useEffect(ensureLoaded, []);
  if (!loaded) return undefined;
  return (iconId ? loaded.get(iconId) : undefined) ?? loaded.get(FALLBACK_ICON_ID);
}
