import { useTranslation } from "react-i18next";
import type { Champion, SummonerSpell } from "@/lib/backend/types";
import type { SpellSlot } from "./useChampionSelect";

interface PickSummaryProps {
  champion: Champion | undefined;
  slotSpells: [SummonerSpell | undefined, SummonerSpell | undefined];
  selfLocked: boolean;
  ready: boolean;
  alliesChoosing: number;
  onOpenSpellSlot(slot: SpellSlot): void;
  onLockIn(): void;
}

/** The player's pick so far, the two spell slots and the lock button. */
export function PickSummary({
  champion,
  slotSpells,
  selfLocked,
  ready,
  alliesChoosing,
  onOpenSpellSlot,
  onLockIn,
}: PickSummaryProps) {
  const { t } = useTranslation();
  const lockLabel = selfLocked
    ? t("championSelect.awaitingTeam", { count: alliesChoosing })
    : ready
      ? t("championSelect.lockIn")
      : t("championSelect.lockInDisabled");

  return (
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
          const spell = slotSpells[slot - 1];
          return (
            <button
              key={slot}
              type="button"
              className={`cs-spell-slot${spell ? " filled" : ""}`}
              disabled={selfLocked}
              onClick={() => onOpenSpellSlot(slot)}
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
        onClick={onLockIn}
      >
        {lockLabel}
      </button>
    </section>
  );
}
