import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

export type ToastKind = "info" | "success" | "warning" | "error";

export interface ToastInput {
  kind: ToastKind;
  title?: string;
  message: string;
  /** Milliseconds before the toast goes away on its own. */
  duration?: number;
}

export interface Toast {
  id: number;
  kind: ToastKind;
  title?: string;
  message: string;
  duration: number;
}

export interface ToastApi {
  push(toast: ToastInput): number;
  dismiss(id: number): void;
}

export const DEFAULT_TOAST_DURATION = 3500;

const TOAST_ICONS: Record<ToastKind, string> = { info: "●", success: "✓", warning: "!", error: "×" };

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((current) => current.filter((toast) => toast.id !== id));
  }, []);

  const push = useCallback(
    ({ kind, title, message, duration = DEFAULT_TOAST_DURATION }: ToastInput) => {
      const id = nextId.current++;
      setToasts((current) => [...current, { id, kind, title, message, duration }]);
      timers.current.set(
        id,
        setTimeout(() => dismiss(id), duration),
      );
      return id;
    },
    [dismiss],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach((timer) => clearTimeout(timer));
      pending.clear();
    };
  }, []);

  const api = useMemo(() => ({ push, dismiss }), [push, dismiss]);

  return (
    <ToastContext.Provider value={api}>
      {children}
      <div className="toaster" aria-live="polite">
        {toasts.map((toast) => (
          <div
            key={toast.id}
            className={`toast toast-${toast.kind}`}
            role={toast.kind === "error" || toast.kind === "warning" ? "alert" : "status"}
            onClick={() => dismiss(toast.id)}
          >
            <span className="toast-icon" aria-hidden="true">
              {TOAST_ICONS[toast.kind]}
            </span>
            <div className="toast-body">
              {toast.title && <div className="toast-title">{toast.title}</div>}
              <div className="toast-message">{toast.message}</div>
            </div>
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast must be used within ToastProvider");
  return api;
}
