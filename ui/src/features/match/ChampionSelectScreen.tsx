import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { ChampionGrid } from "./ChampionGrid";
import { PickSummary } from "./PickSummary";
import { SpellPicker } from "./SpellPicker";
import { AllyTeam, EnemyTeam } from "./TeamColumns";
import { useChampionSelect, type SpellSlot } from "./useChampionSelect";

const URGENT_FROM_SECONDS = 10;

export function ChampionSelectScreen() {
  const { t } = useTranslation();
  const { user } = useAuth();
  const select = useChampionSelect();
  const [pickerSlot, setPickerSlot] = useState<SpellSlot | null>(null);

  return (
    <div className="cs-root">
      <header className="cs-header">
        <h1 className="cs-title">{t("championSelect.title")}</h1>
        <span className={`cs-timer${select.secondsLeft <= URGENT_FROM_SECONDS ? " urgent" : ""}`} role="timer">
          {select.secondsLeft}s
        </span>
        <span className="cs-subtitle">{t("championSelect.subtitle")}</span>
      </header>

      <div className="cs-grid">
        <AllyTeam self={user} champion={select.champion} selfLocked={select.selfLocked} allies={select.allies} />
        <ChampionGrid
          champions={select.champions}
          chosenId={select.champion?.id}
          locked={select.selfLocked}
          onChoose={select.chooseChampion}
        />
        <EnemyTeam enemies={select.enemies} />
        <PickSummary
          champion={select.champion}
          slotSpells={select.slotSpells}
          selfLocked={select.selfLocked}
          ready={select.ready}
          alliesChoosing={select.alliesChoosing}
          onOpenSpellSlot={setPickerSlot}
          onLockIn={select.lockIn}
        />
      </div>

      {pickerSlot !== null && (
        <SpellPicker
          slot={pickerSlot}
          spells={select.spells}
          taken={select.slotSpells[pickerSlot === 1 ? 1 : 0]?.id}
          onChoose={(spellId) => {
            select.chooseSpell(pickerSlot, spellId);
            setPickerSlot(null);
          }}
          onClose={() => setPickerSlot(null)}
        />
      )}
    </div>
  );
}
