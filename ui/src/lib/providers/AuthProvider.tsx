import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { backend as defaultBackend } from "../backend";
import {
  TOKEN_KEY,
  USER_KEY,
  clearStoredSignIn,
  parseStoredUser,
  readStoredToken,
  readStoredUser,
  storeSignIn,
  storeUser,
} from "../backend/session";
import type { AuthResult, Backend, User } from "../backend/types";

const REFRESH_INTERVAL_MS = 30_000;

export interface AuthContextValue {
  user: User | null;
  token: string | null;
  /** True while a stored sign-in is being confirmed at page start. */
  loading: boolean;
  signIn(email: string, password: string): Promise<void>;
  register(email: string, username: string, password: string): Promise<void>;
  signOut(): Promise<void>;
  /** Merges changes into the signed-in user and stores the result; does nothing while signed out. */
  updateUser(changes: Partial<User>): void;
}

const AuthContext = createContext<AuthContextValue | null>(null);

interface StoredSignIn {
  token: string | null;
  user: User | null;
}

function restoreStoredSignIn(): StoredSignIn {
  const token = readStoredToken();
  if (token === null) return { token: null, user: null };
  const user = readStoredUser();
  if (user === null) localStorage.removeItem(USER_KEY);
  return { token, user };
}

export function AuthProvider({ children, backend = defaultBackend }: { children: ReactNode; backend?: Backend }) {
  const [initial] = useState(restoreStoredSignIn);
  const [token, setToken] = useState(initial.token);
  const [user, setUser] = useState(initial.user);
  const [loading, setLoading] = useState(initial.token !== null);

  // Answers arrive after the sign-in may have changed; the refs let them see the present, not the past.
  const tokenRef = useRef(token);
  const userRef = useRef(user);

  const adopt = useCallback((nextToken: string | null, nextUser: User | null) => {
    tokenRef.current = nextToken;
    userRef.current = nextUser;
    setToken(nextToken);
    setUser(nextUser);
  }, []);

  const adoptUser = useCallback((nextUser: User | null) => {
    userRef.current = nextUser;
    setUser(nextUser);
  }, []);

  // An answer that arrives after the provider is gone (a closed window, a finished test) changes nothing.
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  /** Asks who is signed in and takes the answer when it still concerns the same token and says something new. */
  const refreshUser = useCallback(
    async (forToken: string) => {
      try {
        const fresh = await backend.getCurrentUser();
        if (!mounted.current || tokenRef.current !== forToken) return;
        if (JSON.stringify(fresh) === JSON.stringify(userRef.current)) return;
        storeUser(fresh);
        adoptUser(fresh);
      } catch {
        // A rejected token signs the page out inside the client; any other failure keeps what we have.
      }
    },
    [backend, adoptUser],
  );

  useEffect(() => {
    if (initial.token === null) return;
    void refreshUser(initial.token).finally(() => {
      if (mounted.current) setLoading(false);
    });
  }, [initial.token, refreshUser]);

  useEffect(() => {
    if (token === null) return;
    const timer = setInterval(() => void refreshUser(token), REFRESH_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [token, refreshUser]);

  useEffect(() => {
    function onStorage(event: StorageEvent) {
      if (event.storageArea !== localStorage) return;
      if (event.key === TOKEN_KEY) {
        if (event.newValue === null) {
          adopt(null, null);
        } else {
          tokenRef.current = event.newValue;
          setToken(event.newValue);
          void refreshUser(event.newValue);
        }
      } else if (event.key === USER_KEY) {
        if (event.newValue === null) adoptUser(null);
        else {
          const changed = parseStoredUser(event.newValue);
          if (changed !== null) adoptUser(changed);
        }
      }
    }
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [adopt, adoptUser, refreshUser]);

  const completeSignIn = useCallback(
    (result: AuthResult) => {
      const stored = readStoredUser();
      // The stored record may carry local changes (an icon bought on the mock) that the answer does not know.
      const signedIn = stored !== null && stored.id === result.user.id ? stored : result.user;
      storeSignIn(result.token, signedIn);
      adopt(result.token, signedIn);
    },
    [adopt],
  );

  const signIn = useCallback(
    async (email: string, password: string) => completeSignIn(await backend.signIn(email, password)),
    [backend, completeSignIn],
  );

  const register = useCallback(
    async (email: string, username: string, password: string) =>
      completeSignIn(await backend.register(email, username, password)),
    [backend, completeSignIn],
  );

  const signOut = useCallback(async () => {
    await backend.leaveParty().catch(() => undefined);
    try {
      await backend.signOut();
    } finally {
      // Whatever the backend says, this device forgets the sign-in: a deleted account must not stay signed in.
      clearStoredSignIn();
      adopt(null, null);
    }
  }, [backend, adopt]);

  const updateUser = useCallback(
    (changes: Partial<User>) => {
      const current = userRef.current;
      if (current === null) return;
      const merged = { ...current, ...changes };
      storeUser(merged);
      adoptUser(merged);
    },
    [adoptUser],
  );

  const value = useMemo<AuthContextValue>(
    () => ({ user, token, loading, signIn, register, signOut, updateUser }),
    [user, token, loading, signIn, register, signOut, updateUser],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const context = useContext(AuthContext);
  if (context === null) throw new Error("useAuth must be used within AuthProvider");
  return context;
}
