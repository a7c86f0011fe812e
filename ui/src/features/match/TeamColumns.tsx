import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ProfileIcon } from "@/components/ProfileIcon";
import type { Champion, User } from "@/lib/backend/types";
import type { TeamSlot, Teammate } from "./useChampionSelect";

const NO_PICK_SHOWN = "…";

interface SlotRowProps {
  /** Marks the player's own row or an enemy's for the styles. */
  side?: "me" | "enemy";
  iconId: string | undefined;
  name: string | undefined;
  pick?: string;
  locked?: boolean;
}

function SlotRow({ side, iconId, name, pick = NO_PICK_SHOWN, locked = false }: SlotRowProps) {
  const { t } = useTranslation();
  return (
    <li className={`cs-slot${side ? ` ${side}` : ""}${locked ? " locked" : ""}`}>
      <ProfileIcon iconId={iconId} size="md" />
      <div className="cs-slot-info">
        <span className="cs-slot-name">{name}</span>
        <span className="cs-slot-pick">{pick}</span>
      </div>
      {locked && (
        <span className="cs-slot-lock" aria-label={t("common.locked")}>
          🔒
        </span>
      )}
    </li>
  );
}

function TeamColumn({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="cs-column">
      <h2 className="cs-column-title">{title}</h2>
      <ul className="cs-team">{children}</ul>
    </section>
  );
}

interface AllyTeamProps {
  self: Pick<User, "username" | "iconId"> | null;
  champion: Champion | undefined;
  selfLocked: boolean;
  allies: Teammate[];
}

/** The player on top with their pick as it stands, then the teammates, whose picks stay hidden. */
export function AllyTeam({ self, champion, selfLocked, allies }: AllyTeamProps) {
  const { t } = useTranslation();
  return (
    <TeamColumn title={t("championSelect.allyTeam")}>
      <SlotRow
        side="me"
        iconId={self?.iconId}
        name={self?.username}
        pick={champion && `${champion.role} · ${champion.name}`}
        locked={selfLocked}
      />
      {allies.map((ally) => (
        <SlotRow key={ally.name} iconId={ally.iconId} name={ally.name} locked={ally.locked} />
      ))}
    </TeamColumn>
  );
}

export function EnemyTeam({ enemies }: { enemies: TeamSlot[] }) {
  const { t } = useTranslation();
  return (
    <TeamColumn title={t("championSelect.enemyTeam")}>
      {enemies.map((enemy) => (
        <SlotRow key={enemy.name} side="enemy" iconId={enemy.iconId} name={enemy.name} />
      ))}
    </TeamColumn>
  );
}
