import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { backend } from "@/lib/backend";
import { isBackendRequired } from "@/lib/backend/errors";
import type { ProfileIcon as ProfileIconRecord } from "@/lib/backend/types";
import { useQuery } from "@/lib/useQuery";
import { Modal, ModalCloseButton } from "./Modal";
import { ProfileIcon } from "./ProfileIcon";

interface IconPickerApi {
  open(): void;
  close(): void;
}

const IconPickerContext = createContext<IconPickerApi | null>(null);

/** Lets any screen of the main frame open the one profile-icon picker that the frame mounts. */
export function IconPickerProvider({ children }: { children: ReactNode }) {
  const [isOpen, setOpen] = useState(false);
  const open = useCallback(() => setOpen(true), []);
  const close = useCallback(() => setOpen(false), []);
  const api = useMemo(() => ({ open, close }), [open, close]);
  return (
    <IconPickerContext.Provider value={api}>
      {children}
      {isOpen && <IconPicker onClose={close} />}
    </IconPickerContext.Provider>
  );
}

export function useIconPicker(): IconPickerApi {
  const api = useContext(IconPickerContext);
  if (!api) throw new Error("useIconPicker must be used within IconPickerProvider");
  return api;
}

function Price({ icon }: { icon: ProfileIconRecord }) {
  const hasSoft = icon.priceSoft !== undefined;
  const hasPremium = icon.pricePremium !== undefined;
  return (
    <span className="ipk-price">
      {hasSoft && (
        <span className="ipk-price-soft">
          {icon.priceSoft} {FIXED_TEXTS.soft}
        </span>
      )}
      {hasSoft && hasPremium && " / "}
      {hasPremium && (
        <span className="ipk-price-premium">
          {icon.pricePremium} {FIXED_TEXTS.premium}
        </span>
      )}
    </span>
  );
}

function IconPicker({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { user, updateUser } = useAuth();
  const toast = useToast();
  const { data: icons = [] } = useQuery(["profileIcons"], () => backend.getProfileIcons());
  const choosing = useRef(false);
  const [busy, setBusy] = useState(false);

  if (!user) return null;
  const owned = new Set(user.ownedIconIds);
  const ownedCount = icons.filter((icon) => owned.has(icon.id)).length;

  const choose = async (icon: ProfileIconRecord) => {
    if (choosing.current) return;
    if (icon.id === user.iconId) {
      onClose();
      return;
    }
    choosing.current = true;
    setBusy(true);
    const previousIconId = user.iconId;
    updateUser({ iconId: icon.id });
    try {
      const updated = await backend.equipIcon(icon.id);
      updateUser(updated);
      toast.push({
        kind: "success",
        title: t("icon.updated"),
        message: icon.name ? t("icon.nowWearing", { name: icon.name }) : t("icon.newEquipped"),
      });
      onClose();
    } catch (error) {
      updateUser({ iconId: previousIconId });
      if (isBackendRequired(error)) toast.push({ kind: "warning", message: t("friends.backendRequired") });
      else toast.push({ kind: "error", message: t("friends.errorGeneric") });
    } finally {
      choosing.current = false;
      setBusy(false);
    }
  };

  return (
    <Modal backdropClassName="ipk-backdrop" className="ipk-modal" labelledBy="ipk-title" onDismiss={onClose}>
      <div className="ipk-head">
        <div>
          <h3 id="ipk-title" className="ipk-title">
            {t("icon.title")}
          </h3>
          <div className="ipk-owned">{t("icon.ownedOf", { owned: ownedCount, total: icons.length })}</div>
        </div>
        <ModalCloseButton className="ipk-close" onClick={onClose} />
      </div>
      <div className="ipk-grid">
        {icons.map((icon) => {
          const isOwned = owned.has(icon.id);
          const isCurrent = icon.id === user.iconId;
          return (
            <button
              key={icon.id}
              type="button"
              className={`ipk-card${isOwned ? " owned" : " locked"}${isCurrent ? " active" : ""}`}
              disabled={!isOwned || busy}
              aria-pressed={isCurrent}
              onClick={() => void choose(icon)}
            >
              <ProfileIcon iconId={icon.id} size="lg" glow={isOwned} />
              <span className="ipk-name">{icon.name}</span>
              {isCurrent && <span className="ipk-equipped">{t("icon.equipped")}</span>}
              {!isOwned && <Price icon={icon} />}
            </button>
          );
        })}
      </div>
      <div className="ipk-foot">
        <Link to="/shop" className="link-btn" onClick={onClose}>
          {t("icon.browseShop")}
        </Link>
      </div>
    </Modal>
  );
}
