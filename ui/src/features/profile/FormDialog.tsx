import { useEffect, useId, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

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

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [onClose]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!submitDisabled) onSubmit();
  };

  return (
    <div
      className="mdl-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <form
        className={`mdl-modal${danger ? " mdl-danger" : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby="mdl-title"
        onSubmit={submit}
        noValidate
      >
        <header className="mdl-head">
          <div className="mdl-eyebrow">{eyebrow}</div>
          <h2 id="mdl-title" className="mdl-title">
            {title}
          </h2>
          <button type="button" className="icon-btn mdl-close" aria-label={t("common.close")} onClick={onClose}>
            ×
          </button>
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
          <button type="submit" className={`mdl-btn ${danger ? "mdl-btn-danger" : "mdl-btn-primary"}`} disabled={submitDisabled}>
            {submitLabel}
          </button>
        </footer>
      </form>
    </div>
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
