import { isWebAddress } from "@quillmere/common/records";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { Modal, ModalCloseButton } from "@/components/Modal";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { backend } from "@/lib/backend";
import { isBackendRequired } from "@/lib/backend/errors";
import type { CreditPack } from "@/lib/backend/types";
import { useCreditPacks } from "./api/useCreditPacks";

/** A price in cents as the store shows it: 199 → "$1.99". */
export function formatPriceCents(cents: number): string {
  return `$${(cents / 100).toFixed(2)}`;
}

export function CreditsDialog({ onClose }: { onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const { updateUser } = useAuth();
  const toast = useToast();
  const { data: packs = [] } = useCreditPacks();
  const [buyingId, setBuyingId] = useState<string | null>(null);
  const buying = useRef(false);
  const number = new Intl.NumberFormat(i18n.language);

  const buy = async (pack: CreditPack) => {
    if (buying.current) return;
    buying.current = true;
    setBuyingId(pack.id);
    try {
      const purchase = await backend.buyCredits(pack.id);
      if (purchase.kind === "credited") {
        updateUser(purchase.user);
        toast.push({
          kind: "success",
          title: t("credits.purchased"),
          message: `+${number.format(pack.premium)} ${FIXED_TEXTS.premium}`,
        });
        onClose();
      } else if (isWebAddress(purchase.url)) {
        // No access back to the launcher from the payment page; the shell hands new windows to the browser.
        window.open(purchase.url, "_blank", "noopener,noreferrer");
        toast.push({ kind: "info", title: t("credits.openingCheckout"), message: t("credits.finishInBrowser") });
      } else {
        toast.push({ kind: "error", message: t("credits.error") });
      }
    } catch (error) {
      toast.push({
        kind: "error",
        message: isBackendRequired(error) ? t("friends.backendRequired") : t("credits.error"),
      });
    } finally {
      buying.current = false;
      setBuyingId(null);
    }
  };

  return (
    <Modal backdropClassName="crm-backdrop" className="crm-modal" labelledBy="crm-title" onDismiss={onClose}>
      <ModalCloseButton className="crm-close" onClick={onClose} />
      <header className="crm-head">
        <h2 id="crm-title" className="crm-title">
          {t("credits.title")}
        </h2>
      </header>
      <p className="crm-hint">{t("credits.hint")}</p>
      <div className="crm-packs">
        {packs.map((pack) => (
          <div key={pack.id} className="crm-pack">
            <span className="crm-pack-glyph" aria-hidden="true">
              {FIXED_TEXTS.premium}
            </span>
            <span className="crm-pack-credits">{number.format(pack.premium)}</span>
            <span className="crm-pack-label">{pack.label}</span>
            <span className="crm-pack-price">{formatPriceCents(pack.priceCents)}</span>
            <button type="button" className="crm-buy" disabled={buyingId !== null} onClick={() => void buy(pack)}>
              {buyingId === pack.id ? "…" : t("credits.buy")}
            </button>
          </div>
        ))}
      </div>
    </Modal>
  );
}
