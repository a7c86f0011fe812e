import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";
import { useToast } from "@/lib/providers/ToastProvider";
import { backend } from "@/lib/backend";
import { errorMessage, isBackendRequired } from "@/lib/backend/errors";
import { Field, FormDialog } from "@/components/FormDialog";

export function DeleteAccountDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { user, signOut } = useAuth();
  const toast = useToast();
  const [typed, setTyped] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const deletingRef = useRef(false);
  const username = user?.username ?? "";
  const confirmed = username !== "" && typed.trim() === username;

  const remove = async () => {
    if (!confirmed || deletingRef.current) return;
    deletingRef.current = true;
    setDeleting(true);
    setError(null);
    try {
      await backend.deleteAccount();
    } catch (failure) {
      setError(
        isBackendRequired(failure)
          ? t("friends.backendRequired")
          : (errorMessage(failure) ?? t("deleteAccount.errorGeneric")),
      );
      deletingRef.current = false;
      setDeleting(false);
      return;
    }
    toast.push({ kind: "info", message: t("deleteAccount.done") });
    onClose();
    // The account is gone whatever the sign-out request answers.
    await signOut().catch(() => {});
  };

  return (
    <FormDialog
      eyebrow={t("nav.profile")}
      title={t("deleteAccount.title")}
      danger
      error={error}
      onClose={onClose}
      onSubmit={() => void remove()}
      submitLabel={deleting ? "…" : t("deleteAccount.confirmButton")}
      submitDisabled={!confirmed || deleting}
    >
      <p className="mdl-warning">{t("deleteAccount.warning")}</p>
      <Field label={t("deleteAccount.confirmLabel")}>
        {(id) => (
          <>
            <span className="mdl-hint">{t("deleteAccount.confirmHint", { name: username })}</span>
            <input
              id={id}
              className="mdl-input"
              type="text"
              value={typed}
              placeholder={username}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              spellCheck={false}
              onChange={(event) => setTyped(event.target.value)}
            />
          </>
        )}
      </Field>
    </FormDialog>
  );
}
