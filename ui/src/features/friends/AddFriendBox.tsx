import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ProfileIcon } from "@/components/ProfileIcon";
import { useOneAtATime } from "@/lib/useOneAtATime";
import { usePlayerSearch } from "./api/usePlayerSearch";
import { useSendFriendRequest } from "./api/useSendFriendRequest";

const RESULTS_HIDE_DELAY_MS = 150;
const NAME_MAX_LENGTH = 32;
const NAME_MIN_LENGTH = 3;

export function AddFriendBox({ onSent, onFailure }: { onSent(): void; onFailure(error: unknown): void }) {
  const { t } = useTranslation();
  const sendFriendRequest = useSendFriendRequest();
  const [text, setText] = useState("");
  const [focused, setFocused] = useState(false);
  const sending = useOneAtATime();
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const input = useRef<HTMLInputElement>(null);
  const trimmed = text.trim();
  const results = usePlayerSearch(trimmed);

  useEffect(() => () => clearTimeout(hideTimer.current), []);

  const send = (username: string) =>
    sending.run(async () => {
      try {
        await sendFriendRequest(username);
        setText("");
        onSent();
      } catch (error) {
        onFailure(error);
      }
    });

  return (
    <form
      className="friends-add"
      onSubmit={(event) => {
        event.preventDefault();
        if (trimmed.length >= NAME_MIN_LENGTH) void send(trimmed);
      }}
    >
      <input
        ref={input}
        className="input"
        value={text}
        maxLength={NAME_MAX_LENGTH}
        placeholder={t("friends.addPlaceholder")}
        aria-label={t("friends.addPlaceholder")}
        onChange={(event) => setText(event.target.value)}
        onFocus={() => {
          clearTimeout(hideTimer.current);
          setFocused(true);
        }}
        onBlur={() => {
          hideTimer.current = setTimeout(() => setFocused(false), RESULTS_HIDE_DELAY_MS);
        }}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          clearTimeout(hideTimer.current);
          setFocused(false);
          input.current?.blur();
        }}
      />
      <button type="submit" className="btn btn-primary" disabled={trimmed.length < NAME_MIN_LENGTH || sending.running}>
        {t("friends.addSend")}
      </button>
      {focused && results.length > 0 && (
        <div className="friends-search-results" role="listbox">
          {results.map((player) => (
            <button
              key={player.id}
              type="button"
              role="option"
              aria-selected={false}
              className="friends-search-result"
              disabled={sending.running}
              onClick={() => void send(player.username)}
            >
              <ProfileIcon iconId={player.iconId} size="sm" />
              {player.username}
              <span className="friends-search-result-action">+ {t("friends.invite")}</span>
            </button>
          ))}
        </div>
      )}
    </form>
  );
}
