import { backend } from "@/lib/backend";
import type { ProfileIcon, ShopItem } from "@/lib/backend/types";
import { useQuery, type Query } from "@/lib/useQuery";

export interface ShopCatalogue {
  items: ShopItem[];
  icons: ProfileIcon[];
}

/** The items and the profile icons on sale; a part that cannot be loaded is an empty shelf, never a failure. */
export function useShopCatalogue(): Query<ShopCatalogue> {
  return useQuery(["shopCatalogue"], async () => {
    const [items, icons] = await Promise.allSettled([backend.getShop(), backend.getProfileIcons()]);
    return {
      items: items.status === "fulfilled" ? items.value : [],
      icons: icons.status === "fulfilled" ? icons.value : [],
    };
  });
}
