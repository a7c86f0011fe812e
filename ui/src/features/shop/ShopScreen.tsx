import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { ProfileIcon } from "@/components/ProfileIcon";
import { translate } from "@/i18n";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { ProfileIcon as ProfileIconRecord, ShopCategory, ShopItem } from "@/lib/backend/types";
import { iconPrice, useIconPurchase } from "./api/useIconPurchase";
import { useShopCatalogue } from "./api/useShopCatalogue";
import { CreditsDialog } from "./CreditsDialog";

const SKELETON_CARDS = 6;

/** Items by category, the categories in the order in which they first appear. */
function groupByCategory(items: ShopItem[]): [ShopCategory, ShopItem[]][] {
  const groups = new Map<ShopCategory, ShopItem[]>();
  for (const item of items) {
    const group = groups.get(item.category);
    if (group) group.push(item);
    else groups.set(item.category, [item]);
  }
  return [...groups];
}

function categoryName(category: string): string {
  return translate(`shop.section.${category}`, undefined, category);
}

function ItemPrices({ item, onClick }: { item: ShopItem; onClick: () => void }) {
  const { i18n } = useTranslation();
  const number = new Intl.NumberFormat(i18n.language);
  const softWas = item.originalPriceSoft !== undefined && item.originalPriceSoft !== item.priceSoft;
  const premiumWas = item.originalPricePremium !== undefined && item.originalPricePremium !== item.pricePremium;
  return (
    <div className="shop-prices">
      {item.priceSoft !== undefined && (
        <button type="button" className="shop-price shop-price-soft" onClick={onClick}>
          {softWas && <span className="shop-price-original">{number.format(item.originalPriceSoft!)}</span>}
          {number.format(item.priceSoft)} {FIXED_TEXTS.soft}
        </button>
      )}
      {item.pricePremium !== undefined && (
        <button type="button" className="shop-price shop-price-premium" onClick={onClick}>
          {premiumWas && <span className="shop-price-original">{item.originalPricePremium}</span>}
          {item.pricePremium} {FIXED_TEXTS.premium}
        </button>
      )}
    </div>
  );
}

function ItemCard({ item, featured = false }: { item: ShopItem; featured?: boolean }) {
  const { t } = useTranslation();
  const toast = useToast();
  const notYet = () =>
    toast.push({
      kind: "warning",
      title: t("shop.notYet"),
      message: t("shop.notYetFmt", { category: categoryName(item.category) }),
    });
  return (
    <article className={`shop-card${featured ? " featured" : ""}${item.owned ? " owned" : ""}`}>
      {featured && item.badge && (
        <span className={`badge badge-${item.badge}`}>
          {translate(`shop.badge.${item.badge}`, undefined, item.badge)}
        </span>
      )}
      {featured && <span className="shop-card-category">{categoryName(item.category)}</span>}
      <h3 className="shop-card-name">{item.name}</h3>
      <p className="shop-card-desc">{item.description}</p>
      {item.owned ? (
        <span className="shop-owned">{t("common.owned")}</span>
      ) : (
        <ItemPrices item={item} onClick={notYet} />
      )}
    </article>
  );
}

function IconCard({
  icon,
  owned,
  busy,
  onBuy,
}: {
  icon: ProfileIconRecord;
  owned: boolean;
  busy: boolean;
  onBuy: (currency: "soft" | "premium") => void;
}) {
  const { t, i18n } = useTranslation();
  const number = new Intl.NumberFormat(i18n.language);
  const soft = iconPrice(icon, "soft");
  const premium = iconPrice(icon, "premium");
  return (
    <article className={`shop-icon-card${owned ? " owned" : ""}`}>
      <ProfileIcon iconId={icon.id} size="xl" glow={owned} />
      <h3 className="shop-icon-name">{icon.name}</h3>
      {owned ? (
        <span className="shop-owned">{t("common.owned")}</span>
      ) : (
        <div className="shop-prices">
          {soft !== undefined && (
            <button type="button" className="shop-price shop-price-soft" disabled={busy} onClick={() => onBuy("soft")}>
              {number.format(soft)} {FIXED_TEXTS.soft}
            </button>
          )}
          {premium !== undefined && (
            <button
              type="button"
              className="shop-price shop-price-premium"
              disabled={busy}
              onClick={() => onBuy("premium")}
            >
              {premium} {FIXED_TEXTS.premium}
            </button>
          )}
        </div>
      )}
    </article>
  );
}

function ShopSkeleton() {
  return (
    <section className="shop-root" aria-busy="true">
      <div className="skeleton skeleton-title" />
      <div className="shop-grid">
        {Array.from({ length: SKELETON_CARDS }, (_, index) => (
          <div key={index} className="skeleton skeleton-card" />
        ))}
      </div>
    </section>
  );
}

export function ShopScreen() {
  const { t } = useTranslation();
  const { user } = useAuth();
  const { data: catalogue } = useShopCatalogue();
  const [creditsOpen, setCreditsOpen] = useState(false);
  const { buyingId, buy } = useIconPurchase();

  if (!catalogue) return <ShopSkeleton />;

  const featured = catalogue.items.filter((item) => item.featured && !item.owned);
  const others = catalogue.items.filter((item) => !featured.includes(item));
  const owned = new Set(user?.ownedIconIds ?? []);

  return (
    <section className="shop-root">
      <header className="shop-header">
        <h1 className="shop-title">{t("shop.title")}</h1>
        <button type="button" className="shop-credits-btn" onClick={() => setCreditsOpen(true)}>
          <span aria-hidden="true">{FIXED_TEXTS.premium}</span>
          {t("credits.buyCredits")}
        </button>
      </header>

      {featured.length > 0 && (
        <section className="shop-section">
          <h2 className="section-label">{t("shop.featured")}</h2>
          <div className="shop-grid">
            {featured.map((item) => (
              <ItemCard key={item.id} item={item} featured />
            ))}
          </div>
        </section>
      )}

      {catalogue.icons.length > 0 && (
        <section className="shop-section">
          <h2 className="section-label">{t("shop.section.icons")}</h2>
          <div className="shop-icons">
            {catalogue.icons.map((icon) => (
              <IconCard
                key={icon.id}
                icon={icon}
                owned={owned.has(icon.id)}
                busy={buyingId !== null}
                onBuy={(currency) => void buy(icon, currency)}
              />
            ))}
          </div>
        </section>
      )}

      {groupByCategory(others).map(([category, items]) => (
        <section key={category} className="shop-section">
          <h2 className="section-label">{categoryName(category)}</h2>
          <div className="shop-grid">
            {items.map((item) => (
              <ItemCard key={item.id} item={item} />
            ))}
          </div>
        </section>
      ))}

      {creditsOpen && <CreditsDialog onClose={() => setCreditsOpen(false)} />}
    </section>
  );
}
