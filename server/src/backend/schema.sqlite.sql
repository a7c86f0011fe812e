-- The backend's tables on SQLite. Statements only create what is missing, so that a database made by an
-- earlier version opens as it is. schema.postgres.sql holds the same tables for PostgreSQL.
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  username_key TEXT,
  password_hash TEXT NOT NULL,
  level INTEGER NOT NULL DEFAULT 1,
  xp INTEGER NOT NULL DEFAULT 0,
  soft INTEGER NOT NULL DEFAULT 0,
  premium INTEGER NOT NULL DEFAULT 0,
  rank_tier TEXT NOT NULL DEFAULT 'unranked',
  rank_division INTEGER NOT NULL DEFAULT 4,
  rank_lp INTEGER NOT NULL DEFAULT 0,
  icon_id TEXT NOT NULL,
  bio TEXT NOT NULL DEFAULT '',
  region TEXT NOT NULL DEFAULT '',
  language TEXT NOT NULL DEFAULT '',
  client_version TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
-- Names that only look alike share a key, and one account holds it. Accounts older than keys may lack one.
CREATE UNIQUE INDEX IF NOT EXISTS users_by_username_key ON users(username_key);
CREATE TABLE IF NOT EXISTS owned_icons (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  icon_id TEXT NOT NULL,
  PRIMARY KEY (user_id, icon_id)
);
CREATE TABLE IF NOT EXISTS owned_champions (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  champion_id TEXT NOT NULL,
  mastery_xp INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, champion_id)
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS reset_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS attempt_windows (
  key TEXT PRIMARY KEY,
  expires_at INTEGER NOT NULL,
  count INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS attempt_windows_by_expiry ON attempt_windows(expires_at);
CREATE TABLE IF NOT EXISTS friendships (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  friend_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (user_id, friend_id)
);
CREATE TABLE IF NOT EXISTS friend_requests (
  id TEXT PRIMARY KEY,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  UNIQUE (from_id, to_id)
);
CREATE TABLE IF NOT EXISTS blocks (
  blocker_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  blocked_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (blocker_id, blocked_id)
);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY,
  reporter_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  reported_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  reason TEXT NOT NULL,
  details TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS parties (
  id TEXT PRIMARY KEY,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS party_members (
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  is_leader INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL,
  joined_at TEXT NOT NULL,
  PRIMARY KEY (party_id, user_id)
);
CREATE TABLE IF NOT EXISTS party_departures (
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  removed INTEGER NOT NULL,
  PRIMARY KEY (party_id, user_id)
);
CREATE TABLE IF NOT EXISTS party_invites (
  id TEXT PRIMARY KEY,
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  UNIQUE (party_id, to_id)
);
CREATE TABLE IF NOT EXISTS party_messages (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  party_id TEXT NOT NULL REFERENCES parties(id) ON DELETE CASCADE,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chat_messages (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  from_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  to_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  read_at TEXT
);
CREATE INDEX IF NOT EXISTS chat_by_pair ON chat_messages(from_id, to_id);
CREATE INDEX IF NOT EXISTS chat_by_recipient ON chat_messages(to_id, read_at);
CREATE TABLE IF NOT EXISTS matches (
  seq INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  outcome TEXT NOT NULL,
  mode TEXT NOT NULL,
  champion_id TEXT NOT NULL,
  day TEXT NOT NULL,
  record TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS matches_by_user ON matches(user_id, seq);
CREATE TABLE IF NOT EXISTS server_instances (
  id TEXT PRIMARY KEY,
  alive_until INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS online_users (
  instance_id TEXT NOT NULL REFERENCES server_instances(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  PRIMARY KEY (user_id, instance_id)
);
CREATE TABLE IF NOT EXISTS credit_purchases (
  id INTEGER PRIMARY KEY,
  user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  pack_id TEXT NOT NULL,
  premium INTEGER NOT NULL,
  price_cents INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
