import { FILLER_ALLIES, FILLER_ENEMIES } from "@quillmere/common/content";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { useAuth } from "../../app/providers/AuthProvider";
import { useToast } from "../../app/providers/ToastProvider";
import { ProfileIcon } from "../../components/ProfileIcon";
import { backend } from "../../lib/backend";
import type { SummonerSpell } from "../../lib/backend/types";
import { readPlayMode, useLobbyMembers, useQueue } from "../queue";
import { useChampionSelectChoices } from "./api/useChampionSelectChoices";

export const CHAMPION_SELECT_SECONDS = 30;
export const TEAMMATE_LOCK_MIN_MS = 3000;
export const TEAMMATE_LOCK_MAX_MS = 10_000;
const URGENT_FROM_SECONDS = 10;
const DODGE_TOAST_MS = 6000;
const PLACEHOLDER_ICON = "pi_lozenge";
const TEAM_SIZE = 3;

/** What champion select hands to match loading. */
export interface ChampionSelectResult {
  championId: string;
  spellIds: string[];
}

interface TeamSlot {
  name: string;
  iconId: string;
}

type SpellSlots = [string | null, string | null];

function teammateLockDelay(): number {
  return TEAMMATE_LOCK_MIN_MS + Math.random() * (TEAMMATE_LOCK_MAX_MS - TEAMMATE_LOCK_MIN_MS);
}

function SpellPicker({
  slot,
  spells,
  taken,
  onChoose,
  onClose,
}: {
  slot: 1 | 2;
  spells: SummonerSpell[];
  taken: string | null;
  onChoose: (spellId: string) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const title = t("championSelect.pickSpell", { slot });
  return (
    <div
      className="cs-modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="cs-modal" role="dialog" aria-modal="true" aria-label={title}>
        <div className="cs-modal-head">{title}</div>
        <div className="cs-modal-list">
          {spells.map((spell) => (
            <button
              key={spell.id}
              type="button"
              className="cs-spell-option"
              disabled={spell.id === taken}
              onClick={() => onChoose(spell.id)}
            >
              <span className="cs-spell-icon" aria-hidden="true">
                {spell.icon}
              </span>
              <span className="cs-spell-option-body">
                <span className="cs-spell-name">{spell.name}</span>
                <span className="cs-spell-desc">{spell.description}</span>
              </span>
              <span className="cs-spell-cd">{t("championSelect.cdSec", { count: spell.cooldownSec })}</span>
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

export function ChampionSelectScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const toast = useToast();
  const { user, updateUser } = useAuth();
  const members = useLobbyMembers();
  const { enterMatch, leaveMatch } = useQueue();
  const { champions, spells } = useChampionSelectChoices();
  const [secondsLeft, setSecondsLeft] = useState(CHAMPION_SELECT_SECONDS);
  const [championId, setChampionId] = useState<string | null>(null);
  const [spellSlots, setSpellSlots] = useState<SpellSlots>([null, null]);
  const [pickerSlot, setPickerSlot] = useState<1 | 2 | null>(null);
  const [selfLocked, setSelfLocked] = useState(false);
  const [teammatesLocked, setTeammatesLocked] = useState<[boolean, boolean]>([false, false]);
  // Lock completion and the countdown's end may fall on the same tick; only the first one decides the outcome.
  const decidedRef = useRef(false);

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

  const allies: TeamSlot[] = [
    ...members
      .filter((member) => member.state === "joined" && member.userId !== user?.id)
      .map((member) => ({ name: member.username, iconId: member.iconId || "pi_default" })),
    ...FILLER_ALLIES.map((name) => ({ name, iconId: PLACEHOLDER_ICON })),
  ].slice(0, TEAM_SIZE - 1);
  const unlockedAllies = allies.filter((_ally, index) => !teammatesLocked[index]);
  const allLocked = selfLocked && unlockedAllies.length === 0 && championId !== null;
  const chosenSpellIds = spellSlots.filter((spellId): spellId is string => spellId !== null);

  useEffect(() => {
    if (!allLocked || championId === null || decidedRef.current) return;
    decidedRef.current = true;
    enterMatch();
    const result: ChampionSelectResult = { championId, spellIds: chosenSpellIds };
    navigate("/match-loading", { state: result });
  }, [allLocked, championId, chosenSpellIds, enterMatch, navigate]);

  const countdownOver = secondsLeft === 0;
  useEffect(() => {
    if (!countdownOver || decidedRef.current) return;
    decidedRef.current = true;
    const title = t("championSelect.dodgeTitle");
    if (selfLocked) {
      const name = unlockedAllies[0]?.name ?? "teammate";
      toast.push({ kind: "warning", title, message: t("championSelect.dodgeOther", { name }), duration: DODGE_TOAST_MS });
    } else {
      backend.leaveChampionSelect(readPlayMode("normal")).then(
        (penalised) => updateUser(penalised),
        // The penalty is the backend's business; the player is told about it either way.
        () => {},
      );
      toast.push({ kind: "error", title, message: t("championSelect.dodgeSelf"), duration: DODGE_TOAST_MS });
    }
    leaveMatch();
    navigate("/play", { replace: true });
  }, [countdownOver, selfLocked, unlockedAllies, leaveMatch, navigate, toast, t, updateUser]);

  const champion = champions.find((candidate) => candidate.id === championId);
  const ready = champion !== undefined && chosenSpellIds.length === 2;
  const playersUnlocked = unlockedAllies.length;
  const lockLabel = selfLocked
    ? t("championSelect.awaitingTeam", { count: playersUnlocked })
    : ready
      ? t("championSelect.lockIn")
      : t("championSelect.lockInDisabled");

  const chooseSpell = (spellId: string) => {
    if (pickerSlot === null) return;
    setSpellSlots((slots) => (pickerSlot === 1 ? [spellId, slots[1]] : [slots[0], spellId]));
    setPickerSlot(null);
  };

  return (
    <div className="cs-root">
      <header className="cs-header">
        <h1 className="cs-title">{t("championSelect.title")}</h1>
        <span className={`cs-timer${secondsLeft <= URGENT_FROM_SECONDS ? " urgent" : ""}`} role="timer">
          {secondsLeft}s
        </span>
        <span className="cs-subtitle">{t("championSelect.subtitle")}</span>
      </header>

      <div className="cs-grid">
        <section className="cs-column">
          <h2 className="cs-column-title">{t("championSelect.allyTeam")}</h2>
          <ul className="cs-team">
            <li className={`cs-slot me${selfLocked ? " locked" : ""}`}>
              <ProfileIcon iconId={user?.iconId} size="md" />
              <div className="cs-slot-info">
                <span className="cs-slot-name">{user?.username}</span>
                <span className="cs-slot-pick">{champion ? `${champion.role} · ${champion.name}` : "…"}</span>
              </div>
              {selfLocked && <span className="cs-slot-lock" aria-label={t("common.locked")}>🔒</span>}
            </li>
            {allies.map((ally, index) => (
              <li key={ally.name} className={`cs-slot${teammatesLocked[index] ? " locked" : ""}`}>
                <ProfileIcon iconId={ally.iconId} size="md" />
                <div className="cs-slot-info">
                  <span className="cs-slot-name">{ally.name}</span>
                  <span className="cs-slot-pick">…</span>
                </div>
                {teammatesLocked[index] && <span className="cs-slot-lock" aria-label={t("common.locked")}>🔒</span>}
              </li>
            ))}
          </ul>
        </section>

        <section className="cs-column">
          <h2 className="cs-column-title">{t("championSelect.champions")}</h2>
          <div className="cs-champions">
            {champions.map((candidate) => (
              <button
                key={candidate.id}
                type="button"
                className={`cs-champ${candidate.id === championId ? " selected" : ""}${candidate.owned ? "" : " locked"}`}
                disabled={!candidate.owned || selfLocked}
                aria-pressed={candidate.id === championId}
                onClick={() => setChampionId(candidate.id)}
              >
                <span className="cs-champ-role">{candidate.role}</span>
                <span className="cs-champ-name">{candidate.name}</span>
                {!candidate.owned && <span className="cs-champ-state">{t("common.locked")}</span>}
              </button>
            ))}
          </div>
        </section>

        <section className="cs-column">
          <h2 className="cs-column-title">{t("championSelect.enemyTeam")}</h2>
          <ul className="cs-team">
            {FILLER_ENEMIES.map((name) => (
              <li key={name} className="cs-slot enemy">
                <ProfileIcon iconId={PLACEHOLDER_ICON} size="md" />
                <div className="cs-slot-info">
                  <span className="cs-slot-name">{name}</span>
                  <span className="cs-slot-pick">…</span>
                </div>
              </li>
            ))}
          </ul>
        </section>

        <section className="cs-column cs-summary">
          <h2 className="cs-column-title">{t("championSelect.yourPick")}</h2>
          {champion ? (
            <>
              <span className="cs-pick-role">{champion.role}</span>
              <span className="cs-pick-name">{champion.name}</span>
              <ul className="cs-abilities">
                {champion.abilities.map((ability) => (
                  <li key={ability.key}>
                    <strong>{ability.key}</strong> {ability.name}
                  </li>
                ))}
              </ul>
            </>
          ) : (
            <span className="cs-pick-empty">{t("championSelect.selectChampion")}</span>
          )}
          <h2 className="cs-column-title">{t("championSelect.summonerSpells")}</h2>
          <div className="cs-spells">
            {([1, 2] as const).map((slot) => {
              const spell = spells.find((candidate) => candidate.id === spellSlots[slot - 1]);
              return (
                <button
                  key={slot}
                  type="button"
                  className={`cs-spell-slot${spell ? " filled" : ""}`}
                  disabled={selfLocked}
                  onClick={() => setPickerSlot(slot)}
                >
                  {spell ? (
                    <>
                      <span className="cs-spell-icon" aria-hidden="true">
                        {spell.icon}
                      </span>
                      {spell.name}
                    </>
                  ) : (
                    t("championSelect.spellSlot", { slot })
                  )}
                </button>
              );
            })}
          </div>
          <button
            type="button"
            className={`cs-lock-btn${selfLocked ? " awaiting" : ""}`}
            disabled={!ready || selfLocked}
            onClick={() => setSelfLocked(true)}
          >
            {lockLabel}
          </button>
        </section>
      </div>

      {pickerSlot !== null && (
        <SpellPicker
          slot={pickerSlot}
          spells={spells}
          taken={spellSlots[pickerSlot === 1 ? 1 : 0]}
          onChoose={chooseSpell}
          onClose={() => setPickerSlot(null)}
        />
      )}
    </div>
  );
}
