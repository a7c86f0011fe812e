import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useToast } from "@/lib/providers/ToastProvider";
import { isBackendRequired } from "@/lib/backend";
import { useOneAtATime } from "@/lib/useOneAtATime";
import { clipMessage, MESSAGE_MAX_LENGTH } from "./chatRules";
import { EmojiPicker } from "./EmojiPicker";

interface ChatComposeProps {
  placeholder: string;
  canSend: boolean;
  /** Sends the trimmed text; a refusal is thrown and keeps the text for another try. */
  onSend(body: string): Promise<void>;
}

export function ChatCompose({ placeholder, canSend, onSend }: ChatComposeProps) {
  const { t } = useTranslation();
  const toast = useToast();
  const [text, setText] = useState("");
  const sending = useOneAtATime();
  const [pickerOpen, setPickerOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const emojiButton = useRef<HTMLButtonElement>(null);

  const send = async () => {
    const body = text.trim();
    if (body === "" || body.length > MESSAGE_MAX_LENGTH || !canSend) return;
    await sending.run(async () => {
      try {
        await onSend(body);
        setText("");
      } catch (error) {
        if (isBackendRequired(error)) toast.push({ kind: "warning", message: t("chat.backendRequired") });
        else toast.push({ kind: "error", message: t("chat.errorSend") });
      }
    });
  };

  return (
    <form
      className="chatdock-compose"
      onSubmit={(event) => {
        event.preventDefault();
        void send();
      }}
    >
      <input
        ref={input}
        className="chatdock-input"
        value={text}
        maxLength={MESSAGE_MAX_LENGTH}
        placeholder={placeholder}
        aria-label={placeholder}
        disabled={!canSend}
        onChange={(event) => setText(clipMessage(event.target.value))}
      />
      <button
        ref={emojiButton}
        type="button"
        className="icon-btn"
        aria-label={t("chat.emoji")}
        aria-expanded={pickerOpen}
        onClick={() => setPickerOpen((open) => !open)}
      >
        😊
      </button>
      <button type="submit" className="chatdock-send" disabled={sending.running || !canSend || text.trim() === ""}>
        {t("chat.send")}
      </button>
      {pickerOpen && (
        <EmojiPicker
          toggleButton={emojiButton}
          onPick={(emoji) => {
            setText((current) => clipMessage(current + emoji));
            input.current?.focus();
          }}
          onClose={() => setPickerOpen(false)}
        />
      )}
    </form>
  );
}
