CREATE INDEX IF NOT EXISTS idx_exercise_logs_client_completed ON exercise_logs (client_id, completed_at);
