import { Component, useState, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "@/lib/providers/AuthProvider";

/** What the player sees instead of a screen that failed to draw: two ways out that always work. */
function PageError({ onSignedOut }: { onSignedOut(): void }) {
  const { t } = useTranslation();
  const { signOut } = useAuth();
  const [signingOut, setSigningOut] = useState(false);

  const leave = async () => {
    setSigningOut(true);
    // Sign-out forgets the stored sign-in whatever the backend answers, so the routes can draw again signed out.
    await signOut().catch(() => undefined);
    onSignedOut();
  };

  return (
    <div className="page-error" role="alert">
      <p className="page-error-message">{t("pageError.message")}</p>
      <div className="page-error-actions">
        <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
          {t("pageError.reload")}
        </button>
        <button type="button" className="btn btn-secondary" disabled={signingOut} onClick={() => void leave()}>
          {t("common.signOut")}
        </button>
      </div>
    </div>
  );
}

interface State {
  failed: boolean;
}

/** Keeps a screen that throws while drawing from blanking the whole page. */
export class RouteErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[page] a screen failed to draw", error, info.componentStack);
  }

  render() {
    if (this.state.failed) return <PageError onSignedOut={() => this.setState({ failed: false })} />;
    return this.props.children;
  }
}
