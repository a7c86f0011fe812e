import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "./Modal";

export const ONBOARDING_STEPS = ["welcome", "play", "shop", "friends"] as const;
export const ONBOARDING_DONE_KEY = "quillmere.onboarding.done";

function isDone(): boolean {
  try {
    return localStorage.getItem(ONBOARDING_DONE_KEY) !== null;
  } catch {
    return false;
  }
}

export function OnboardingTour() {
  const { t } = useTranslation();
  const [visible, setVisible] = useState(() => !isDone());
  const [index, setIndex] = useState(0);
  if (!visible) return null;

  const step = ONBOARDING_STEPS[index];
  const isLast = index === ONBOARDING_STEPS.length - 1;
  const finish = () => {
    try {
      localStorage.setItem(ONBOARDING_DONE_KEY, "1");
    } catch {
      // Without storage the tour simply shows again next time.
    }
    setVisible(false);
  };

  return (
    // Skip and the last step's button are the only ways out: neither Escape nor the backdrop ends the tour.
    <Modal backdropClassName="ob-backdrop" className="ob-modal" labelledBy="ob-title">
      <div className="ob-steps" aria-hidden="true">
        {ONBOARDING_STEPS.map((name, i) => (
          <span key={name} className={`ob-step${i <= index ? " active" : ""}`} />
        ))}
      </div>
      <div className="ob-glyph" aria-hidden="true">
        {t(`onboarding.${step}.glyph`)}
      </div>
      <h2 id="ob-title" className="ob-title">
        {t(`onboarding.${step}.title`)}
      </h2>
      <p className="ob-body">{t(`onboarding.${step}.body`)}</p>
      <div className="ob-actions">
        <button type="button" className="ob-skip" onClick={finish}>
          {t("onboarding.skip")}
        </button>
        <button type="button" className="ob-next" onClick={isLast ? finish : () => setIndex(index + 1)}>
          {isLast ? t("onboarding.done") : t("onboarding.next")}
        </button>
      </div>
    </Modal>
  );
}
