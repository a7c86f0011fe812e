/**
 * Texts outside the catalogues: the same in
 * every language, except the notification age text "just now", which reads "à l'instant" when the
 * interface language starts with "fr".
 */
export const FIXED_TEXTS = {
  /** Boot text shown before the page has rendered. */
  boot: "Loading…",
  /** Title-bar tooltip prefix, followed by the user name. */
  connectedAsPrefix: "Connected as ",
  /** Top-bar user button tooltip. */
  changeProfileIcon: "Change profile icon",
  /** Party slot tooltip. */
  remove: "Remove",
  /** Accessible name of chat-tab close buttons. */
  closeTab: "Close",
  /** Match-details bar labels. */
  damage: "DMG",
  heal: "HEAL",
  /** Mode chips. */
  chips: ["3v3", "Rift", "Draft"] as const,
  /** Rank badge accessible-name prefix, followed by the tier. */
  rankPrefix: "Rank: ",
  /** Fallback name of a teammate who did not lock in. */
  teammate: "teammate",
  /** Product name in the title bar and logo. */
  product: "Quillmere",
  /** Units written after an amount: soft currency, premium currency, league points, experience. */
  soft: "G",
  premium: "✦",
  lp: "LP",
  xp: "XP",
  /** The movement keys, which cannot be rebound. */
  movementKeys: "W A S D",
} as const;

/** Match-loading tips, shown as they are in every language. */
export const LOADING_TIPS = [
  "Ivy spreads faster along walls built by allies.",
  "Summoner spells share the same cooldown timer — spend them wisely.",
  "Wall Build can be tinted to mark it as allied-only.",
  "The maze remembers: patched walls break faster the second time.",
  "Vision across corners is shorter than you think — use Tracker.",
] as const;

/** Desktop notification texts; the chat-message notification uses the sender's name and the preview. */
export const DESKTOP_NOTIFICATION = {
  title: FIXED_TEXTS.product,
  friendRequestSuffix: " wants to be friends",
  partyInviteSuffix: " invited you to a party",
  partyMessageSuffix: " (party)",
} as const;

/**
 * Notification age text: seconds since creation (never negative): under 60 "just now"
 * ("à l'instant" when the interface language starts with "fr"); under 3600 whole minutes + "m";
 * under 86,400 whole hours + "h"; else whole days + "d".
 */
export function ageText(seconds: number, language: string): string {
  const s = Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
  if (s < 60) return language.toLowerCase().startsWith("fr") ? "à l'instant" : "just now";
  if (s < 3600) return `${Math.floor(s / 60)}m`;
  if (s < 86_400) return `${Math.floor(s / 3600)}h`;
  return `${Math.floor(s / 86_400)}d`;
}
