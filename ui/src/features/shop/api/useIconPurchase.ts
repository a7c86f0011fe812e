import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useNotifications } from "@/lib/providers/NotificationProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { backend } from "@/lib/backend";
import { errorMessage, errorStatus, isMockPurchaseUnsupported } from "@/lib/backend/errors";
import type { IconCurrency, ProfileIcon } from "@/lib/backend/types";

export const CURRENCY_MARK: Record<IconCurrency, string> = { soft: FIXED_TEXTS.soft, premium: FIXED_TEXTS.premium };

export function iconPrice(icon: ProfileIcon, currency: IconCurrency): number | undefined {
  return currency === "soft" ? icon.priceSoft : icon.pricePremium;
}

function saysInsufficient(error: unknown): boolean {
  return errorStatus(error) === 400 && (errorMessage(error) ?? "").toLowerCase().includes("insufficient");
}

/** Buys profile icons; answers the id of the icon being bought, so that its buttons can wait. */
export function useIconPurchase(): {
  buyingId: string | null;
  buy: (icon: ProfileIcon, currency: IconCurrency) => Promise<void>;
} {
  const { t } = useTranslation();
  const { user, updateUser } = useAuth();
  const toast = useToast();
  const notifications = useNotifications();
  const [buyingId, setBuyingId] = useState<string | null>(null);
  // One purchase at a time: a second click while the first is answered would spend the balance twice.
  const inFlight = useRef(false);
  const userRef = useRef(user);
  userRef.current = user;
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const buy = useCallback(
    async (icon: ProfileIcon, currency: IconCurrency) => {
      const price = iconPrice(icon, currency);
      if (!userRef.current || price === undefined || inFlight.current) return;
      inFlight.current = true;
      setBuyingId(icon.id);
      const mark = CURRENCY_MARK[currency];
      const purchased = { title: t("shop.purchased"), message: t("shop.purchasedFmt", { name: icon.name }) };
      const insufficient = (amount: number) =>
        toast.push({
          kind: "error",
          title: t("shop.insufficient"),
          message: t("shop.needMore", { amount, currency: mark }),
        });
      try {
        const updated = await backend.buyIcon(icon.id, currency);
        updateUser(updated);
        toast.push({ kind: "success", ...purchased });
      } catch (error) {
        // Read the balance now: it may have changed while the request was out.
        const current = userRef.current;
        const balance = current?.currency[currency] ?? 0;
        if (isMockPurchaseUnsupported(error) && current) {
          if (balance < price) {
            insufficient(price - balance);
          } else {
            updateUser({
              currency: { ...current.currency, [currency]: balance - price },
              ownedIconIds: current.ownedIconIds.includes(icon.id)
                ? current.ownedIconIds
                : [...current.ownedIconIds, icon.id],
            });
            toast.push({ kind: "success", ...purchased });
            notifications.push({ kind: "purchase", ...purchased });
          }
        } else if (saysInsufficient(error)) {
          insufficient(Math.max(0, price - balance));
        } else {
          toast.push({
            kind: "error",
            title: t("shop.errorTitle"),
            message: errorMessage(error) ?? t("login.errorGeneric"),
          });
        }
      } finally {
        inFlight.current = false;
        if (live.current) setBuyingId(null);
      }
    },
    [t, toast, notifications, updateUser],
  );

  return { buyingId, buy };
}
