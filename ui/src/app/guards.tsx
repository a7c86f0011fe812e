import type { ReactNode } from "react";
import { Navigate } from "react-router";
import { FIXED_TEXTS } from "@/i18n/fixed";
import { useAuth } from "@/lib/providers/AuthProvider";

export function Boot() {
  return <div className="boot">{FIXED_TEXTS.boot}</div>;
}

export function RequireUser({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  if (loading) return <Boot />;
  if (!user) return <Navigate to="/login" replace />;
  return children;
}

export function GuestOnly({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  if (loading) return <Boot />;
  if (user) return <Navigate to="/home" replace />;
  return children;
}
