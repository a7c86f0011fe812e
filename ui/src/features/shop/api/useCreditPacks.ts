import { backend } from "@/lib/backend";
import type { CreditPack } from "@/lib/backend/types";
import { useQuery, type Query } from "@/lib/useQuery";

/** The premium credit packs on sale; while they cannot be loaded the dialog simply offers none. */
export function useCreditPacks(): Query<CreditPack[]> {
  return useQuery(["creditPacks"], () => backend.getCreditPacks());
}
