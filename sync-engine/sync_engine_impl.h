#pragma once

// The engine's state and steps, shared by the files that implement them:
// sync_engine.cpp (push and cycles), sync_engine_rejections.cpp and
// sync_engine_rpc_drain.cpp. Nothing outside the engine includes it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/attempt.h"
#include "base/async/promise.h"
#include "base/async/timer.h"
#include "sync-engine/sync_engine.h"

namespace kovra::sync {

enum class DrainMode { BeforePush, AfterPush };

inline std::string messageOf(const ErrorObject& error) {
  return error.message.value_or("");
}

struct SyncEngine::Impl : std::enable_shared_from_this<SyncEngine::Impl> {
  explicit Impl(SyncEngineConfig c) : config(std::move(c)) {}

  SyncEngineConfig config;
  SyncState state;
  std::uint64_t nextListenerId = 1;
  std::map<std::uint64_t, Listener> listeners;
  async::Timer interval;
  async::Timer debounce;
  ConnectivityProvider::Unsubscribe unsubscribeConnectivity;
  std::optional<async::Promise<void>> inProgress;
  std::optional<async::Promise<void>> followUp;
  // Advanced by stop(); a follow-up queued before a stop never runs.
  std::uint64_t stopGeneration = 0;
  std::uint64_t followUpGeneration = 0;
  // Counts the cycles started: abandoned work that sees a newer one stops
  // sending, so that it cannot overwrite what the newer cycle sent.
  std::uint64_t cycleNumber = 0;

  // ---- logging
  std::string prefix() const { return "[" + config.label + "] "; }
  void info(const std::string& line) const {
    if (config.logger.log)
      config.logger.log(prefix() + line);
  }
  void warn(const std::string& line) const {
    if (config.logger.warn)
      config.logger.warn(prefix() + line);
  }
  void error(const std::string& line) const {
    if (config.logger.error)
      config.logger.error(prefix() + line);
  }
  // Reports a failure as one error line: "<context> <what it says>".
  async::FailureReport errorLine(std::string context) const;
  void notify();
  async::Milliseconds timeLeft(async::Milliseconds deadline) const;
  static std::string timeoutMessage(const std::string& step, async::Milliseconds limit);

  // ---- rejections
  static async::Task<void> handleRejection(std::shared_ptr<Impl> self, std::string table,
                                           std::string kind, SqlRow row, std::string id,
                                           ErrorObject rejection);

  // ---- push
  static async::Task<void> afterPush(std::shared_ptr<Impl> self, std::string table, SqlRow pushed);
  // The after-push step for several accepted rows through the store's batch
  // operation; the rows it did not clear changed while in flight.
  static async::Task<void> settlePushed(std::shared_ptr<Impl> self, std::string table,
                                        std::vector<SqlRow> pushed);
  static async::Task<void> pushUpserts(std::shared_ptr<Impl> self, const PushTable& table,
                                       std::vector<SqlRow> rows);
  // Rows the server creates itself, sent one update at a time.
  static async::Task<void> pushUpdates(std::shared_ptr<Impl> self, const PushTable& table,
                                       std::vector<std::pair<SqlRow, nlohmann::json>> mapped);
  static async::Task<void> pushTombstones(std::shared_ptr<Impl> self, const PushTable& table,
                                          std::vector<SqlRow> rows);
  static async::Task<void> pushTable(std::shared_ptr<Impl> self, const PushTable& table);
  static async::Task<void> pushAll(std::shared_ptr<Impl> self);

  // ---- queued remote procedure calls
  static async::Task<bool> drainRpcs(std::shared_ptr<Impl> self, DrainMode mode);

  // ---- the cycle
  static async::Task<void> cycleSteps(std::shared_ptr<Impl> self);
  static async::Task<void> runCycle(std::shared_ptr<Impl> self);
  // Runs cycles back to back while follow-ups are queued, settling each
  // cycle's completion as it ends.
  static async::Task<void> runCycles(std::shared_ptr<Impl> self, async::Promise<void> completion);
  async::Promise<void> startCycle();
  // Timer, start and connectivity triggers: join a cycle in progress, never queue.
  async::Promise<void> joinOrStart() { return inProgress ? *inProgress : startCycle(); }
  async::Promise<void> syncOnce();
  static async::Task<void> syncIfConnected(std::shared_ptr<Impl> self);
  static async::Task<void> triggeredSync(std::shared_ptr<Impl> self, std::string failureLine);
  void onConnectivity(const ConnectivityState& connectivity);
  void start();
  void stop();
};

}  // namespace kovra::sync
