CREATE TABLE IF NOT EXISTS sync_dead_letters (
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  dead_at INTEGER,
  PRIMARY KEY (table_name, row_id)
);

CREATE INDEX IF NOT EXISTS idx_sync_dead_letters_dead ON sync_dead_letters (table_name, dead_at);
