// Records exchanged between the page and the game backend, as schemas that every answer is read through and the
// types derived from them. Field names are the wire names. Fields that may be absent are optional; a record that
// lacks a required field, or holds a value of another kind, does not parse.
import * as v from "valibot";

/**
 * Only web pages may be opened from an address the backend sent: a "javascript:" or "file:" address handed to the
 * browser would run or open something that is not a page of the game's.
 */
export function isWebAddress(address: string): boolean {
  try {
    const { protocol } = new URL(address);
    return protocol === "https:" || protocol === "http:";
  } catch {
    return false;
  }
}

/** An address the page may open or load; any other address reads as none (""). */
const WebAddressSchema = v.pipe(
  v.string(),
  v.transform((address) => (isWebAddress(address) ? address : "")),
);

const Count = v.pipe(v.number(), v.finite());

export const RANK_TIERS = ["unranked", "bronze", "silver", "gold", "platinum", "diamond", "master"] as const;
export type RankTier = (typeof RANK_TIERS)[number];

export const RankSchema = v.object({
  tier: v.picklist(RANK_TIERS),
  /** 1–4, shown as I–IV. */
  division: Count,
  lp: Count,
});
export type Rank = v.InferOutput<typeof RankSchema>;

export const CurrencySchema = v.object({ soft: Count, premium: Count });
export type Currency = v.InferOutput<typeof CurrencySchema>;

export const UserSchema = v.object({
  id: v.string(),
  username: v.string(),
  avatarUrl: WebAddressSchema,
  level: Count,
  xp: Count,
  xpToNext: Count,
  currency: CurrencySchema,
  rank: RankSchema,
  iconId: v.string(),
  ownedIconIds: v.array(v.string()),
  bio: v.optional(v.string()),
  region: v.optional(v.string()),
  language: v.optional(v.string()),
});
export type User = v.InferOutput<typeof UserSchema>;

export const PRESENCES = ["online", "in_lobby", "in_match", "away", "offline"] as const;
export type Presence = (typeof PRESENCES)[number];

/** A presence the page does not know is shown as offline. */
export function knownPresence(status: string): Presence {
  return PRESENCES.find((known) => known === status) ?? "offline";
}

const PresenceSchema = v.pipe(v.string(), v.transform(knownPresence));

export const FriendSchema = v.object({
  id: v.string(),
  username: v.string(),
  avatarUrl: WebAddressSchema,
  status: PresenceSchema,
  activity: v.optional(v.string()),
  iconId: v.string(),
  isFavorite: v.optional(v.boolean()),
});
export type Friend = v.InferOutput<typeof FriendSchema>;

/** A player as search results and the blocked list name them. */
export const PlayerSummarySchema = v.object({ id: v.string(), username: v.string(), iconId: v.string() });
export type PlayerSummary = v.InferOutput<typeof PlayerSummarySchema>;

export const FriendRequestSchema = v.object({
  id: v.string(),
  fromUser: PlayerSummarySchema,
  toUser: PlayerSummarySchema,
});
export type FriendRequest = v.InferOutput<typeof FriendRequestSchema>;

export function requestListsSchema<T extends v.GenericSchema>(item: T) {
  return v.object({ incoming: v.array(item), outgoing: v.array(item) });
}
export interface RequestLists<T> {
  incoming: T[];
  outgoing: T[];
}

export const PartyMemberSchema = v.object({
  userId: v.string(),
  username: v.string(),
  isLeader: v.boolean(),
  iconId: v.string(),
  level: Count,
  clientVersion: v.string(),
  online: v.boolean(),
});
export type PartyMember = v.InferOutput<typeof PartyMemberSchema>;

export const ServerPartySchema = v.object({
  id: v.string(),
  maxSize: Count,
  members: v.array(PartyMemberSchema),
});
export type ServerParty = v.InferOutput<typeof ServerPartySchema>;

export const PartyInviteSchema = v.object({
  id: v.string(),
  partyId: v.string(),
  fromUser: v.object({ username: v.string(), iconId: v.string() }),
  toUser: PlayerSummarySchema,
});
export type PartyInvite = v.InferOutput<typeof PartyInviteSchema>;

export const ChatMessageSchema = v.object({
  id: v.string(),
  fromId: v.string(),
  toId: v.string(),
  body: v.string(),
  /** ISO time. */
  createdAt: v.string(),
  /** ISO time; absent while unread. */
  readAt: v.optional(v.string()),
});
export type ChatMessage = v.InferOutput<typeof ChatMessageSchema>;

export const ChatThreadSchema = v.object({
  otherUser: v.object({ id: v.string(), username: v.string() }),
  lastMessage: ChatMessageSchema,
  unreadCount: Count,
});
export type ChatThread = v.InferOutput<typeof ChatThreadSchema>;

export const PartyMessageSchema = v.object({
  id: v.string(),
  fromUser: v.object({ id: v.string(), username: v.string() }),
  body: v.string(),
  createdAt: v.string(),
});
export type PartyMessage = v.InferOutput<typeof PartyMessageSchema>;

export const MATCH_OUTCOMES = ["win", "loss"] as const;
export type MatchOutcome = (typeof MATCH_OUTCOMES)[number];
export const MATCH_MODES = ["ranked", "normal", "custom"] as const;
export type MatchMode = (typeof MATCH_MODES)[number];

export const KdaSchema = v.object({ kills: Count, deaths: Count, assists: Count });
export type Kda = v.InferOutput<typeof KdaSchema>;

export const MatchPlayerStatsSchema = v.object({
  damageDealt: Count,
  damageTaken: Count,
  healingDone: Count,
  wallsBuilt: Count,
  objectivesSecured: Count,
  goldEarned: Count,
});
export type MatchPlayerStats = v.InferOutput<typeof MatchPlayerStatsSchema>;

export const MatchPlayerSchema = v.object({
  userId: v.string(),
  username: v.string(),
  iconId: v.string(),
  championId: v.string(),
  isMe: v.optional(v.boolean()),
  kda: KdaSchema,
  stats: MatchPlayerStatsSchema,
});
export type MatchPlayer = v.InferOutput<typeof MatchPlayerSchema>;

export const MatchSchema = v.object({
  id: v.string(),
  /** ISO time. */
  date: v.string(),
  outcome: v.picklist(MATCH_OUTCOMES),
  /** Absent means a normal match. */
  mode: v.optional(v.picklist(MATCH_MODES)),
  durationSec: Count,
  championId: v.string(),
  kda: KdaSchema,
  /** Signed. */
  lpChange: Count,
  xpEarned: Count,
  goldEarned: Count,
  blueTeam: v.array(MatchPlayerSchema),
  redTeam: v.array(MatchPlayerSchema),
});
export type Match = v.InferOutput<typeof MatchSchema>;

export const MatchHistoryPageSchema = v.object({
  items: v.array(MatchSchema),
  /** Cursor for the next older page; absent on the last page. */
  nextBefore: v.optional(v.string()),
});
export type MatchHistoryPage = v.InferOutput<typeof MatchHistoryPageSchema>;

export const ChampionAbilitySchema = v.object({ key: v.string(), name: v.string(), description: v.string() });
export type ChampionAbility = v.InferOutput<typeof ChampionAbilitySchema>;

export const ChampionSchema = v.object({
  id: v.string(),
  name: v.string(),
  role: v.string(),
  portraitUrl: WebAddressSchema,
  abilities: v.array(ChampionAbilitySchema),
  owned: v.boolean(),
  masteryLevel: Count,
  masteryXp: Count,
});
export type Champion = v.InferOutput<typeof ChampionSchema>;

export const SummonerSpellSchema = v.object({
  id: v.string(),
  name: v.string(),
  /** One glyph. */
  icon: v.string(),
  description: v.string(),
  cooldownSec: Count,
});
export type SummonerSpell = v.InferOutput<typeof SummonerSpellSchema>;

export const ProfileIconSchema = v.object({
  id: v.string(),
  name: v.string(),
  glyph: v.string(),
  gradient: v.tuple([v.string(), v.string()]),
  glow: v.string(),
  /** Glyph size in px when the icon is drawn 40px wide. */
  fontSize: Count,
  ownedByDefault: v.optional(v.boolean()),
  priceSoft: v.optional(Count),
  pricePremium: v.optional(Count),
});
export type ProfileIcon = v.InferOutput<typeof ProfileIconSchema>;

export const SHOP_CATEGORIES = ["weapon", "consumable", "mastery", "stat_boost", "champion", "skin"] as const;
export type ShopCategory = (typeof SHOP_CATEGORIES)[number];
export const SHOP_BADGES = ["new", "limited", "sale"] as const;
export type ShopBadge = (typeof SHOP_BADGES)[number];

export const ShopItemSchema = v.object({
  id: v.string(),
  category: v.picklist(SHOP_CATEGORIES),
  name: v.string(),
  description: v.string(),
  imageUrl: WebAddressSchema,
  priceSoft: v.optional(Count),
  pricePremium: v.optional(Count),
  originalPriceSoft: v.optional(Count),
  originalPricePremium: v.optional(Count),
  owned: v.boolean(),
  featured: v.optional(v.boolean()),
  badge: v.optional(v.picklist(SHOP_BADGES)),
});
export type ShopItem = v.InferOutput<typeof ShopItemSchema>;

export const DailyQuestSchema = v.object({
  id: v.string(),
  title: v.string(),
  description: v.string(),
  progress: Count,
  target: Count,
  rewardXp: Count,
  rewardSoft: Count,
});
export type DailyQuest = v.InferOutput<typeof DailyQuestSchema>;

export const NEWS_CATEGORIES = ["announcement", "event", "patch"] as const;
export type NewsCategory = (typeof NEWS_CATEGORIES)[number];

export const NewsItemSchema = v.object({
  id: v.string(),
  title: v.string(),
  category: v.picklist(NEWS_CATEGORIES),
  imageUrl: WebAddressSchema,
  date: v.string(),
  /** "" when the backend sent no address the page may open. */
  url: WebAddressSchema,
  excerpt: v.string(),
});
export type NewsItem = v.InferOutput<typeof NewsItemSchema>;

export const CreditPackSchema = v.object({
  id: v.string(),
  label: v.string(),
  /** Premium credits granted. */
  premium: Count,
  priceCents: Count,
});
export type CreditPack = v.InferOutput<typeof CreditPackSchema>;

export const PlayerProfileSchema = v.object({
  id: v.string(),
  username: v.string(),
  iconId: v.string(),
  level: Count,
  xp: Count,
  xpToNext: Count,
  status: PresenceSchema,
  rank: RankSchema,
  region: v.optional(v.string()),
  bio: v.optional(v.string()),
  /** "self", "friend"; anything else means a stranger. */
  relation: v.optional(v.string()),
});
export type PlayerProfile = v.InferOutput<typeof PlayerProfileSchema>;

/** What the backend sends with a failed request. */
export interface ErrorBody {
  /** A code such as "unauthorized", "rate_limited", "conflict", "bad_request". */
  error: string;
  /** Text for people. */
  message: string;
  /** Why, where the page tells the player in their own language: a user name refused at registration. */
  reason?: ErrorReason;
}

/** A user name that mixes scripts, or looks like a name already taken without being the same name. */
export type ErrorReason = "username_mixed_scripts" | "username_lookalike";

export const AuthResultSchema = v.object({ token: v.pipe(v.string(), v.nonEmpty()), user: UserSchema });
export type AuthResult = v.InferOutput<typeof AuthResultSchema>;

export const MatchFinishResultSchema = v.object({ user: UserSchema, match_result: MatchSchema });
export type MatchFinishResult = v.InferOutput<typeof MatchFinishResultSchema>;

/** The answers that carry the changed account: an icon bought, champion select left. */
export const UserAnswerSchema = v.object({ user: UserSchema });

export const MatchmakingEstimateSchema = v.object({ estimatedSec: Count });

/** A checkout address ("" when it is not a web page) or, on development backends, the credited account. */
export const CheckoutAnswerSchema = v.object({
  devMode: v.optional(v.boolean()),
  user: v.optional(UserSchema),
  url: v.optional(WebAddressSchema),
});

export type IconCurrency = "soft" | "premium";

/** Push events of the realtime channel, by type, with the fields the screens read. */
export const RealtimeEventSchemas = {
  chat_message: v.object({
    type: v.literal("chat_message"),
    fromId: v.string(),
    fromUsername: v.string(),
    preview: v.string(),
  }),
  chat_read: v.object({ type: v.literal("chat_read"), byId: v.optional(v.string()) }),
  friend_request: v.object({ type: v.literal("friend_request"), fromUsername: v.string() }),
  friend_accepted: v.object({ type: v.literal("friend_accepted") }),
  friend_removed: v.object({ type: v.literal("friend_removed"), otherId: v.optional(v.string()) }),
  party_invite: v.object({ type: v.literal("party_invite"), fromUsername: v.string() }),
  party_update: v.object({ type: v.literal("party_update") }),
  party_message: v.object({ type: v.literal("party_message"), fromUsername: v.string(), preview: v.string() }),
};
export type RealtimeEventType = keyof typeof RealtimeEventSchemas;
export type RealtimeEvents = {
  [T in RealtimeEventType]: v.InferOutput<(typeof RealtimeEventSchemas)[T]>;
};
