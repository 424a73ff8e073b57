CREATE TABLE IF NOT EXISTS set_log_watermarks (
  user_id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL
);
