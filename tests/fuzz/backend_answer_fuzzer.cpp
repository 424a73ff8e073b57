// Answers of every table read, procedure and function the app calls, as the
// server (or anything in its place) may send them: each call returns its
// value or an error value, or throws only what it says it throws, and every
// error reads as a sentence for people.
//
// The first byte picks the call, the second the status, the third whether a
// Retry-After comes along; the rest is the body.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "backend/api/client_detail_api.h"
#include "backend/api/invites_api.h"
#include "backend/api/profiles_api.h"
#include "backend/api/routine_structure.h"
#include "backend/api/sync_api.h"
#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "backend/errors/invite_error.h"
#include "backend/errors/user_message.h"
#include "backend/rest/rest_client.h"
#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"
#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace async = kovra::async;
namespace backend = kovra::backend;
using kovra::fuzz::check;

// Gives the same answer to every request.
class OneAnswer final : public backend::HttpTransport {
 public:
  // The request is ignored and the member is copied out, so a call that sends several requests
  // gets the same status, headers and body for each.
  async::Task<backend::HttpResponse> send(backend::HttpRequest) override { co_return answer; }
  backend::HttpResponse answer;
};

// Holds one client together with what it runs in. Members are built in declaration order and the
// constructor body runs after them, so the silent log sink and the virtual clock's scheduler are
// in place before the client is made, and they outlive it on the way down.
struct Backend {
  Backend() {
    auto transport = std::make_unique<OneAnswer>();
    // Taken before the move, because the unique_ptr is empty afterwards. The pointer does not own
    // the transport and is how each input sets the next answer.
    http = transport.get();
    client = std::make_unique<backend::BackendClient>(
        backend::BackendSettings{"http://backend", "anon"}, std::move(transport), nullptr, nullptr,
        backend::AuthOptions{false, false});
  }
  template <class T>
  T run(async::Task<T> task) {
    // Drives the coroutine to its end here, so what the task throws comes out of this call; the
    // routine save in call() relies on that for its catch clauses.
    return async::blockOn(std::move(task));
  }

  kovra::log::ScopedSink quiet{[](kovra::log::Level, std::string_view) {}};
  async::VirtualClock clock;
  async::ScopedScheduler useClock{clock};
  backend::ConnectivitySource connectivity;
  OneAnswer* http = nullptr;
  std::unique_ptr<backend::BackendClient> client;
  kovra::i18n::Translator texts{kovra::i18n::loadEmbeddedCatalogs(), "en"};
};

// Takes the same path from error to text as a thrown error would: wrapped as a ThrownValue, then
// worded with the English catalog.
void checkWorded(Backend& b, const backend::ErrorObject& error) {
  const std::string said = backend::userMessage(backend::ThrownValue(error), b.texts);
  check(!said.empty(), "an error without words for people");
  check(!backend::looksTechnical(said), "a technical error shown to people");
}

template <class T>
void checkResult(Backend& b, const backend::Result<T>& result) {
  // On two bools, != is an exclusive or: value and error together fail, and so does neither.
  check(result.data.has_value() != result.error.has_value(), "a result with both or neither");
  if (result.error)
    checkWorded(b, *result.error);
}

void checkStatus(Backend& b, const backend::Status& status) {
  // The status is dereferenced only when it is not ok, since only then is there an error to word.
  if (!status.ok())
    checkWorded(b, *status);
}

// Invite errors have their own message lookup, so checkWorded does not apply. The translation's
// text is not examined; it only has to be produced without throwing.
template <class T>
void checkInvite(Backend& b, const backend::InviteOutcome<T>& outcome) {
  check(outcome.data.has_value() != outcome.error.has_value(), "an outcome with both or neither");
  if (!outcome.error)
    return;
  (void)b.texts.translate(backend::inviteErrorMessage(*outcome.error));
  // A fixed "now" keeps the outcome independent of the machine's time. No cooldown passes, and so
  // does one that ends exactly at that moment; one millisecond earlier fails.
  const auto until = backend::inviteErrorCooldownUntil(*outcome.error, 1'700'000'000'000);
  check(!until || *until >= 1'700'000'000'000, "a cooldown that ends in the past");
}

// A single day with a single exercise, enough to give the structure save both nested levels to
// send.
backend::StructureDay aDay() {
  backend::StructureExercise exercise{"e1", "Squat", std::nullopt, std::nullopt, {}};
  return backend::StructureDay{"d1", "Legs", 1, {exercise}};
}

// Runs one call against the prepared answer and checks what comes back. The byte wraps at the
// number of cases, so 25 picks case 1. A new case needs a larger modulus to be reached, and that
// changes which call existing inputs pick. Outside case 20 nothing is caught here, so an exception
// from a call ends the run.
void call(Backend& b, std::uint8_t which) {
  auto& client = *b.client;
  switch (which % 24) {
    case 0: {
      const auto plans = b.run(backend::fetchMealPlans(client, "c1"));
      checkResult(b, plans);
      break;
    }
    case 1:
      checkResult(b, b.run(backend::fetchNutritionProfessionalIds(client, "c1")));
      break;
    // Nothing is checked about the name; the call only has to finish without throwing.
    case 2:
      (void)b.run(backend::crossProfessionalName(client, "p2", "c1"));
      break;
    case 3:
      checkResult(b, b.run(backend::inviteClient(client, "ann@example.com")));
      break;
    case 4:
      checkInvite(b,
                  b.run(backend::createProfessionalInvite(client, "ann@example.com", "training")));
      break;
    case 5:
      checkInvite(b, b.run(backend::updateProfessionalInviteEmail(client, "i1", "b@example.com")));
      break;
    case 6:
      checkInvite(b, b.run(backend::deleteProfessionalInvite(client, "i1")));
      break;
    case 7:
      checkInvite(b, b.run(backend::resendInvitation(client, "r1")));
      break;
    case 8:
      checkInvite(b, b.run(backend::sendProfessionalInvite(client, "i1", "es-ES")));
      break;
    case 9:
      checkResult(b, b.run(backend::cancelInvitation(client, "r1", "u1")));
      break;
    case 10:
      checkResult(b, b.run(backend::fetchOpenInvites(client)));
      break;
    case 11:
      checkResult(b, b.run(backend::fetchProfileIfAny(client, "u1")));
      break;
    case 12:
      checkResult(b, b.run(backend::fetchProfile(client, "u1")));
      break;
    case 13:
      checkResult(b, b.run(backend::fetchRoleConfirmed(client, "u1")));
      break;
    case 14:
      checkResult(b, b.run(backend::mergeNotificationPrefs(client, {{"weekly_digest", false}})));
      break;
    case 15:
      checkResult(b, b.run(backend::ownsActiveGym(client, "u1")));
      break;
    case 16:
      checkStatus(b, b.run(backend::upsertRows(client, "routines", nlohmann::json::array())));
      break;
    case 17:
      checkStatus(b, b.run(backend::deleteRowById(client, "routines", "rt1")));
      break;
    case 18:
      checkResult(b, b.run(backend::fetchRoutineTrees(client, "u1")));
      break;
    case 19:
      checkResult(b, b.run(backend::fetchSetLogPage(client, {{"c1"}, std::nullopt, "sl1", 1000})));
      break;
    // The save reports failure by throwing instead of by a Result. A BackendError carries an error
    // that must be worded like the others, a StructureSaveError is accepted as it is, and a
    // different exception type leaves call() and ends the run.
    case 20: {
      backend::StructurePatch patch{"Legs A", std::string("c1"), true, std::nullopt};
      try {
        const auto activations =
            b.run(backend::saveRoutineStructure(client, b.connectivity, "rt1", patch, {aDay()}));
        for (const auto& activation : activations)
          check(!activation.id.empty(), "an activation without a routine");
      } catch (const backend::BackendError& refused) {
        checkWorded(b, refused.error());
      } catch (const backend::StructureSaveError&) {
      }
      break;
    }
    case 21:
      checkResult(b, b.run(client.auth().signInWithPassword("ann@example.com", "secret")));
      break;
    case 22:
      checkResult(b, b.run(client.auth().getUser()));
      break;
    // Sends no request: the error is built straight from status and body. The status may be a
    // success such as 200, and even then a message is required.
    case 23: {
      const auto& body = b.http->answer.body;
      const auto error = backend::restErrorFrom(b.http->answer.status, body);
      check(error.message.has_value(), "a refusal without a message");
      checkWorded(b, error);
      (void)backend::classifyInviteError(backend::ThrownValue(error));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and reused by the later ones. Only the answer is replaced between
  // inputs, so whatever the client itself keeps carries over.
  static Backend b;
  // The status byte wraps over these twelve: 15 gives index 3, which is 400. Reordering or adding
  // entries changes what existing inputs mean.
  static constexpr std::array<int, 12> kStatuses = {200, 201, 204, 400, 401, 403,
                                                    404, 406, 409, 429, 500, 503};
  if (size < 3)
    return 0;
  b.http->answer.status = kStatuses[data[1] % kStatuses.size()];
  // The transport outlives the input, so without this a Retry-After from an earlier input would
  // still be there and the new one would be added to it.
  b.http->answer.headers.clear();
  // A remainder of 0 sends no header, 1 a fractional number of seconds, and 2 a word that is not a
  // number.
  if (data[2] % 3 == 1)
    b.http->answer.headers.emplace_back("Retry-After", "12.2");
  else if (data[2] % 3 == 2)
    b.http->answer.headers.emplace_back("Retry-After", "soon");
  // The explicit length keeps zero bytes inside the body; an input of exactly three bytes gives an
  // empty body.
  b.http->answer.body.assign(reinterpret_cast<const char*>(data) + 3, size - 3);
  call(b, data[0]);
  return 0;
}
