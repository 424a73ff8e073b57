/*
 * Keeps the user and recent breadcrumbs, and turns each report into a redacted event for the
 * sender. captureException, capture and report lead into one another: the first converts the
 * exception, the second detaches the task, and report builds the event and starts the delivery.
 */
#include "backend/error_reporting/error_reporter.h"

#include <utility>
#include <vector>

#include "backend/error_reporting/redaction.h"
#include "base/async/detached.h"
#include "base/log/log.h"
#include "base/random/random_uuid.h"

namespace kovra::backend {

namespace {

// The service's event ids are UUIDs written as 32 hexadecimal digits.
std::string newEventId() {
  std::string id = random::randomUuid();
  // A UUID has 36 characters; without its four hyphens 32 remain.
  std::erase(id, '-');
  return id;
}

async::Task<void> nothingToSend() {
  co_return;
}

// Everything is taken by value, so the coroutine owns what it needs while the send is suspended
// and never refers back to the reporter.
async::Task<void> deliver(std::shared_ptr<ErrorReportSender> sender, std::string address,
                          nlohmann::json event) {
  try {
    co_await sender->send(std::move(address), std::move(event));
  } catch (...) {
    // The failure may quote the address, which can hold the service's key.
    log::warn("[errors] error report not sent: " +
              redactText(log::describe(std::current_exception())));
  }
}

}  // namespace

ErrorReporter::ErrorReporter(std::string address, std::shared_ptr<ErrorReportSender> sender)
    : address_(std::move(address)), sender_(std::move(sender)) {}

void ErrorReporter::setUser(const nlohmann::json& user) {
  // Reduced on the way in, so a name or email is never held here.
  user_ = reducedUser(user);
}

void ErrorReporter::addBreadcrumb(std::string category, std::string message) {
  if (!enabled())
    return;
  // Kept as given and redacted only when an event is built. One goes in and at most one comes out,
  // so the limit holds after every call.
  breadcrumbs_.push_back({async::now(), std::move(category), std::move(message)});
  if (breadcrumbs_.size() > kMaxBreadcrumbs)
    breadcrumbs_.pop_front();
}

nlohmann::json ErrorReporter::eventFor(const ErrorReport& report) const {
  ErrorEventContext context{
      .eventId = newEventId(),
      .time = async::now(),
      .user = user_,
      .breadcrumbs = std::vector<Breadcrumb>(breadcrumbs_.begin(), breadcrumbs_.end()),
  };
  return buildErrorEvent(report, context);
}

// Deliberately no coroutine itself: eventFor runs during the call, so a later change of user or
// breadcrumbs cannot alter the event, however late the task is awaited.
async::Task<void> ErrorReporter::report(ErrorReport report) {
  if (!enabled() || !sender_)
    return nothingToSend();
  return deliver(sender_, address_, eventFor(report));
}

void ErrorReporter::capture(ErrorReport report) {
  if (!enabled())
    return;
  async::spawnDetached(this->report(std::move(report)), "[errors] error report");
}

void ErrorReporter::captureException(const std::exception_ptr& failure) {
  if (!enabled())
    return;
  capture(errorReportOf(failure));
}

}  // namespace kovra::backend
