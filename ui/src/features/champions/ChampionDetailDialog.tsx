import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { Modal, ModalCloseButton } from "@/components/Modal";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { Champion } from "@/lib/backend/types";
import { masteryProgress } from "./mastery";

function MasteryBlock({ champion }: { champion: Champion }) {
  const { t, i18n } = useTranslation();
  const number = new Intl.NumberFormat(i18n.language);
  const { next, percent } = masteryProgress(champion.masteryLevel, champion.masteryXp);
  return (
    <div className="cdm-mastery">
      <div className="cdm-mastery-head">
        <span className="cdm-mastery-label">{t("champions.modal.mastery")}</span>
        <span>
          <span className="text-gold">{t("champions.modal.level", { level: champion.masteryLevel })}</span> ·{" "}
          {number.format(champion.masteryXp)} / {number.format(next)} {FIXED_TEXTS.xp}
        </span>
      </div>
      <div
        className="cdm-bar"
        role="progressbar"
        aria-label={t("champions.modal.mastery")}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(percent)}
      >
        <div className="cdm-bar-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

export function ChampionDetailDialog({ champion, onClose }: { champion: Champion; onClose: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();

  const go = (path: string) => {
    onClose();
    navigate(path);
  };

  return (
    <Modal backdropClassName="cdm-backdrop" className="cdm-modal" labelledBy="cdm-name" onDismiss={onClose}>
      <ModalCloseButton className="cdm-close" onClick={onClose} />
      <header className="cdm-head">
        <span className="cdm-role">{champion.role}</span>
        <h2 id="cdm-name" className="cdm-name">
          {champion.name}
        </h2>
        {!champion.owned && <span className="cdm-locked-hint">{t("champions.modal.lockedHint")}</span>}
      </header>
      <div className="cdm-body">
        <div className="cdm-abilities">
          {champion.abilities.map((ability) => (
            <div key={`${ability.key}-${ability.name}`} className="cdm-ability">
              <span className="ability-key">{ability.key}</span>
              <span className="cdm-ability-name">{ability.name}</span>
              <span className="cdm-ability-desc">{ability.description}</span>
            </div>
          ))}
        </div>
        {champion.owned && <MasteryBlock champion={champion} />}
      </div>
      <footer className="cdm-foot">
        {champion.owned ? (
          <button type="button" className="btn btn-primary" onClick={() => go("/play")}>
            {t("champions.modal.playAs", { name: champion.name })}
          </button>
        ) : (
          <button type="button" className="btn btn-accept" onClick={() => go("/shop")}>
            {t("champions.modal.unlock")}
          </button>
        )}
      </footer>
    </Modal>
  );
}
