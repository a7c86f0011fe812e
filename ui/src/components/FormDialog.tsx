import { useId, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Modal, ModalCloseButton } from "@/components/Modal";

interface FormDialogProps {
  eyebrow: string;
  title: string;
  danger?: boolean;
  error: string | null;
  onClose: () => void;
  onSubmit: () => void;
  /** The primary button: its text and whether it may be pressed. */
  submitLabel: string;
  submitDisabled?: boolean;
  children: ReactNode;
}

/** A form in a modal card: head with eyebrow and title, fields, an inline error, cancel and the primary action. */
export function FormDialog({
  eyebrow,
  title,
  danger = false,
  error,
  onClose,
  onSubmit,
  submitLabel,
  submitDisabled = false,
  children,
}: FormDialogProps) {
  const { t } = useTranslation();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!submitDisabled) onSubmit();
  };

  return (
    <Modal
      backdropClassName="mdl-backdrop"
      className={`mdl-modal${danger ? " mdl-danger" : ""}`}
      labelledBy="mdl-title"
      onDismiss={onClose}
      onSubmit={submit}
    >
      <header className="mdl-head">
        <div className="mdl-eyebrow">{eyebrow}</div>
        <h2 id="mdl-title" className="mdl-title">
          {title}
        </h2>
        <ModalCloseButton className="mdl-close" onClick={onClose} />
      </header>
      <div className="mdl-body">
        {children}
        {error && (
          <div className="mdl-error" role="alert">
            {error}
          </div>
        )}
      </div>
      <footer className="mdl-foot">
        <button type="button" className="mdl-btn" onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button
          type="submit"
          className={`mdl-btn ${danger ? "mdl-btn-danger" : "mdl-btn-primary"}`}
          disabled={submitDisabled}
        >
          {submitLabel}
        </button>
      </footer>
    </Modal>
  );
}

interface FieldProps {
  label: string;
  /** Shown at the right of the label, such as a character counter. */
  aside?: ReactNode;
  children: (id: string) => ReactNode;
}

/** One labelled field of a form dialog; the control receives the id its label points at. */
export function Field({ label, aside, children }: FieldProps) {
  const id = useId();
  return (
    <div className="mdl-field">
      <div className="mdl-label">
        <label htmlFor={id}>{label}</label>
        {aside}
      </div>
      {children(id)}
    </div>
  );
}
