CREATE TABLE IF NOT EXISTS notification_backfill_cursor (
  user_id TEXT PRIMARY KEY,
  cursor_at INTEGER NOT NULL
);
