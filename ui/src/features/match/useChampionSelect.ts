import { FILLER_ALLIES, FILLER_ENEMIES } from "@quillmere/common/content";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useAuth } from "@/lib/providers/AuthProvider";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { Champion, SummonerSpell } from "@/lib/backend/types";
import { useLobbyMembers, useQueue } from "@/features/queue";
import { useChampionSelectChoices } from "./api/useChampionSelectChoices";
import { useLeaveChampionSelect } from "./api/useLeaveChampionSelect";

const CHAMPION_SELECT_SECONDS = 30;
const TEAMMATE_LOCK_MIN_MS = 3000;
const TEAMMATE_LOCK_MAX_MS = 10_000;
const FILLER_ICON = "pi_lozenge";
const TEAM_SIZE = 3;

/** What champion select hands to match loading. */
export interface ChampionSelectResult {
  championId: string;
  spellIds: string[];
}

export interface TeamSlot {
  name: string;
  iconId: string;
}

export interface Teammate extends TeamSlot {
  locked: boolean;
}

export type SpellSlot = 1 | 2;

export interface ChampionSelect {
  secondsLeft: number;
  champions: Champion[];
  spells: SummonerSpell[];
  /** The chosen champion, once there is one. */
  champion: Champion | undefined;
  /** The chosen spell of each slot, first slot first. */
  slotSpells: [SummonerSpell | undefined, SummonerSpell | undefined];
  /** The player's teammates, party members first, made up to a full team. */
  allies: Teammate[];
  enemies: TeamSlot[];
  selfLocked: boolean;
  /** True once a champion and both spells are chosen. */
  ready: boolean;
  /** The teammates still choosing. */
  alliesChoosing: number;
  chooseChampion(championId: string): void;
  chooseSpell(slot: SpellSlot, spellId: string): void;
  lockIn(): void;
}

function teammateLockDelay(): number {
  return TEAMMATE_LOCK_MIN_MS + Math.random() * (TEAMMATE_LOCK_MAX_MS - TEAMMATE_LOCK_MIN_MS);
}

const ENEMIES: TeamSlot[] = FILLER_ENEMIES.map((name) => ({ name, iconId: FILLER_ICON }));

/**
 * Champion select from the countdown's start to its outcome. The teammates lock in on their own after a few
 * seconds; once the player and all of them are locked the match starts, and when the countdown runs out first the
 * whole select is cancelled.
 */
export function useChampionSelect(): ChampionSelect {
  const navigate = useNavigate();
  const { user } = useAuth();
  const members = useLobbyMembers();
  const { enterMatch } = useQueue();
  const leave = useLeaveChampionSelect();
  const { champions, spells } = useChampionSelectChoices();
  const [secondsLeft, setSecondsLeft] = useState(CHAMPION_SELECT_SECONDS);
  const [championId, setChampionId] = useState<string | null>(null);
  const [spellIds, setSpellIds] = useState<[string | null, string | null]>([null, null]);
  const [selfLocked, setSelfLocked] = useState(false);
  const [teammatesLocked, setTeammatesLocked] = useState<[boolean, boolean]>([false, false]);

  useEffect(() => {
    const countdown = setInterval(() => setSecondsLeft((seconds) => Math.max(0, seconds - 1)), 1000);
    const teammateTimers = [0, 1].map((index) =>
      setTimeout(
        () => setTeammatesLocked((locked) => (index === 0 ? [true, locked[1]] : [locked[0], true])),
        teammateLockDelay(),
      ),
    );
    return () => {
      clearInterval(countdown);
      teammateTimers.forEach(clearTimeout);
    };
  }, []);

  const allies: Teammate[] = [
    ...members
      .filter((member) => member.state === "joined" && member.userId !== user?.id)
      .map((member) => ({ name: member.username, iconId: member.iconId || "pi_default" })),
    ...FILLER_ALLIES.map((name) => ({ name, iconId: FILLER_ICON })),
  ]
    .slice(0, TEAM_SIZE - 1)
    .map((ally, index) => ({ ...ally, locked: teammatesLocked[index] }));
  const firstChoosing = allies.find((ally) => !ally.locked);
  const chosenSpellIds = spellIds.filter((spellId): spellId is string => spellId !== null);
  const allLocked = selfLocked && firstChoosing === undefined;
  const countdownOver = secondsLeft === 0;

  // The last lock and the countdown's end may fall on the same tick: only the first of them decides the outcome,
  // and on the same tick the lock does, since the whole team was locked in time.
  const decidedRef = useRef(false);
  useEffect(() => {
    if (decidedRef.current) return;
    if (allLocked && championId !== null) {
      decidedRef.current = true;
      enterMatch();
      const result: ChampionSelectResult = { championId, spellIds: chosenSpellIds };
      navigate("/match-loading", { state: result });
    } else if (countdownOver) {
      decidedRef.current = true;
      leave(selfLocked ? { teammate: firstChoosing?.name ?? FIXED_TEXTS.teammate } : "self");
    }
  }, [allLocked, countdownOver, championId, chosenSpellIds, selfLocked, firstChoosing, enterMatch, navigate, leave]);

  const champion = champions.find((candidate) => candidate.id === championId);
  const spellOf = (spellId: string | null) => spells.find((candidate) => candidate.id === spellId);
  return {
    secondsLeft,
    champions,
    spells,
    champion,
    slotSpells: [spellOf(spellIds[0]), spellOf(spellIds[1])],
    allies,
    enemies: ENEMIES,
    selfLocked,
    ready: champion !== undefined && chosenSpellIds.length === 2,
    alliesChoosing: allies.filter((ally) => !ally.locked).length,
    chooseChampion: setChampionId,
    chooseSpell: (slot, spellId) => setSpellIds((slots) => (slot === 1 ? [spellId, slots[1]] : [slots[0], spellId])),
    lockIn: () => setSelfLocked(true),
  };
}
