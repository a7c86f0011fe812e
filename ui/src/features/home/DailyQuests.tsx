import { useTranslation } from "react-i18next";
import { translate } from "@/i18n";
import { FIXED_TEXTS } from "@/i18n/fixed";
import type { DailyQuest } from "@/lib/backend/types";

/** How far a quest's bar is filled; a quest that asks for nothing counts as finished. */
export function questPercent({ progress, target }: DailyQuest): number {
  if (!(target > 0)) return 100;
  return Math.max(0, Math.min(100, Math.round((progress / target) * 100)));
}

function QuestCard({ quest }: { quest: DailyQuest }) {
  // Subscribes the card to language changes; its texts are looked up by keys built at run time.
  useTranslation();
  const done = quest.progress >= quest.target;
  const percent = questPercent(quest);
  // Quests added on the server before the catalogues know them still read in the server's own words.
  const title = translate(`quests.${quest.id}.title`, undefined, quest.title);
  const description = translate(`quests.${quest.id}.description`, undefined, quest.description);
  return (
    <article className={`quest-card${done ? " done" : ""}`}>
      <h3 className="quest-title">{title}</h3>
      <p className="quest-desc">{description}</p>
      <div className="quest-rewards">
        <span className="quest-reward-soft">
          +{quest.rewardSoft} {FIXED_TEXTS.soft}
        </span>
        <span className="quest-reward-xp">
          +{quest.rewardXp} {FIXED_TEXTS.xp}
        </span>
      </div>
      <div
        className="quest-bar"
        role="progressbar"
        aria-label={title}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div className="quest-bar-fill" style={{ width: `${percent}%` }} />
      </div>
      <div className="quest-progress">
        <span>
          {quest.progress} / {quest.target}
        </span>
        {done && (
          <span className="quest-done-mark" aria-hidden="true">
            ✓
          </span>
        )}
      </div>
    </article>
  );
}

export function DailyQuests({ quests }: { quests: DailyQuest[] }) {
  const { t } = useTranslation();
  return (
    <section className="home-section" aria-labelledby="home-quests-label">
      <h2 id="home-quests-label" className="section-label">
        {t("home.dailyQuests")}
      </h2>
      <div className="home-quests">
        {quests.map((quest) => (
          <QuestCard key={quest.id} quest={quest} />
        ))}
      </div>
    </section>
  );
}
