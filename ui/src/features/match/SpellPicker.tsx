import { useTranslation } from "react-i18next";
import { Modal } from "@/components/Modal";
import type { SummonerSpell } from "@/lib/backend/types";
import type { SpellSlot } from "./useChampionSelect";

const TITLE_ID = "cs-spell-picker-title";

interface SpellPickerProps {
  slot: SpellSlot;
  spells: SummonerSpell[];
  /** The spell in the other slot, which cannot be chosen twice. */
  taken: string | undefined;
  onChoose(spellId: string): void;
  onClose(): void;
}

export function SpellPicker({ slot, spells, taken, onChoose, onClose }: SpellPickerProps) {
  const { t } = useTranslation();
  return (
    <Modal backdropClassName="cs-modal-backdrop" className="cs-modal" labelledBy={TITLE_ID} onDismiss={onClose}>
      <div id={TITLE_ID} className="cs-modal-head">
        {t("championSelect.pickSpell", { slot })}
      </div>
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
    </Modal>
  );
}
