/*
 * Draws the trainer's client page from the shared stores and turns its events into store calls,
 * navigation and dialogs. Store subscriptions lead to a redraw, and a change in the client list
 * also passes through followClients, which rereads training statuses when the set of client ids
 * differs. The roster is filtered once per render, and the header count and the table work from
 * that one result. Store and database work runs in detached coroutines that may finish after the
 * screen is gone, so they hold a copy of the alive_ flag and test it after waiting, before they
 * touch a member. A repeating timer redraws the page while a reminder or invite is counting down.
 */
#include "ui/screens/clients/clients_screen.h"

#include <algorithm>

#include "backend/errors/user_message.h"
#include "backend/errors/wait_text.h"
#include "base/async/detached.h"
#include "base/async/scheduler.h"
#include "base/log/log.h"
#include "ui/components/avatar.h"
#include "ui/components/badge.h"
#include "ui/components/button.h"
#include "ui/components/empty_state.h"
#include "ui/components/icon.h"
#include "ui/components/skeleton.h"
#include "ui/components/text_input.h"
#include "ui/screens/clients/event_args.h"
#include "ui/screens/clients/invite_rules.h"
#include "ui/stores/adherence_queries.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens {

namespace c = components;
namespace cl = clients;
using clients::stringArg;
using nlohmann::json;
using stores::ClientRelationView;

namespace {

// Stands in for rows while the list loads; the number has no link to how many clients will arrive.
constexpr int kPlaceholderRows = 5;
// Rows sent at once: a long roster grows by this many on request. A search
// keystroke sends and replaces every row shown, so a page is kept to about
// three screenfuls.
constexpr std::size_t kRowsPerPage = 50;
// The shortest waits are shown in seconds, so a slower tick would make the countdown skip numbers
// and enable its button late.
constexpr async::Milliseconds kTick{1000};

// Gives an empty string both when the profile is absent and when it has no name, so callers need
// one test before they put in a placeholder.
std::string nameOf(const ClientRelationView& relation) {
  return relation.profile && relation.profile->full_name ? *relation.profile->full_name : "";
}

std::string emailOf(const ClientRelationView& relation) {
  return relation.profile ? relation.profile->email : "";
}

// A status other than these two, known or not, falls back to the neutral tone instead of failing.
c::BadgeTone toneOf(const std::string& status) {
  if (status == "active")
    return c::BadgeTone::Success;
  if (status == "pending")
    return c::BadgeTone::Warning;
  return c::BadgeTone::Neutral;
}

// Sorting and removing duplicates makes the result a set that can be compared with ==. Relations
// for c-2, c-1 and c-1 give c-1, c-2, so a mere reordering of the store's list does not look like
// a change in followClients.
std::vector<std::string> clientIdsOf(const std::vector<ClientRelationView>& clients) {
  std::vector<std::string> ids;
  ids.reserve(clients.size());
  for (const auto& relation : clients)
    ids.push_back(relation.client_id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

// panel_ is declared before addDialog_, which keeps a reference to it, so the panel is built first
// and destroyed last. The table starts without columns and gets them in the body, where the cell
// callbacks can capture this and the translator; the screen cannot be copied, so those captures
// stay valid for as long as the table lives.
ClientsScreen::ClientsScreen(RoutedScreenContext context)
    : context_(std::move(context)),
      rowLimit_(kRowsPerPage),
      table_("clients", {}),
      panel_(context_),
      addDialog_(context_, panel_) {
  const auto& texts = context_.common.texts;
  table_ = c::SortableTable<ClientRelationView>(
      "clients",
      {{.key = "name",
        .header = texts.translate("auth.fullName"),
        .cell =
            [&texts](const ClientRelationView& relation) {
              const auto name = nameOf(relation);
              const auto shown = name.empty() ? texts.translate("settings.noName") : name;
              return h("span", {{"class", "clients-table__name"}},
                       {c::avatar({.name = shown, .size = c::AvatarSize::Small}),
                        h("span", {}, {text(shown)})});
            },
        .sortValue = [](const ClientRelationView& relation) -> c::SortValue {
          // Compares the bare name, not the text drawn: a client without a name counts as an empty
          // string here, wherever the translated placeholder would fall in the alphabet.
          return nameOf(relation);
        }},
       {.key = "email",
        .header = texts.translate("auth.email"),
        .cell = [](const ClientRelationView& relation) { return text(emailOf(relation)); },
        .sortValue = [](const ClientRelationView& relation) -> c::SortValue {
          // An absent address is given as "no value" instead of an empty string, which keeps it
          // apart from real addresses when the column is sorted.
          if (!relation.profile || relation.profile->email.empty())
            return std::monostate{};
          return relation.profile->email;
        }},
       {.key = "status",
        .header = texts.translate("status.label"),
        .cell =
            [this](const ClientRelationView& relation) {
              return c::badge(statusText(relation.status), toneOf(relation.status));
            },
        .sortValue = [this](const ClientRelationView& relation) -> c::SortValue {
          // Sorts by the translated word, so the order follows what the trainer reads and can
          // differ between languages.
          return statusText(relation.status);
        }},
       {.key = "adherence",
        .header = texts.translate("kovraDesktop.clientStatus.header"),
        .cell =
            [this, &texts](const ClientRelationView& relation) {
              const auto status = trainingStatusOf(relation);
              // The dash covers a relation that is not active as well as an active one whose
              // status has not been read yet or could not be read.
              if (!status)
                return text("—");
              switch (status->kind) {
                case stores::TrainingStatus::Kind::NoLogs:
                  return c::badge(texts.translate("kovraDesktop.clientStatus.noLogs"),
                                  c::BadgeTone::Neutral);
                case stores::TrainingStatus::Kind::Quiet:
                  return c::badge(
                      texts.translate("kovraDesktop.clientStatus.quiet", {{"count", status->days}}),
                      c::BadgeTone::Warning);
                case stores::TrainingStatus::Kind::Recent:
                  break;
              }
              // Reached by the Recent kind alone, as the other two return above. Zero days has its
              // own wording, so a workout today does not read as "0 days ago".
              return text(status->days == 0 ? texts.translate("kovraDesktop.clientStatus.today")
                                            : texts.translate("kovraDesktop.clientStatus.recent",
                                                              {{"count", status->days}}));
            },
        .sortValue = [this](const ClientRelationView& relation) -> c::SortValue {
          const auto status = trainingStatusOf(relation);
          // Clients with no status and clients with no logs both count as having no value. The
          // tests show such rows staying at the end in both sort directions, so they do not mix
          // with real day counts.
          if (!status || status->kind == stores::TrainingStatus::Kind::NoLogs)
            return std::monostate{};
          // Recent and quiet clients share one scale of days since training: today is 0, then for
          // example 3, then 10 for someone who has gone quiet.
          return static_cast<double>(status->days);
        }}});

  clientChanges_ = context_.stores.clients.subscribe([this] { followClients(); });
  invitationChanges_ = context_.stores.invitations.subscribe([this] { changed(); });
  linkChanges_ = context_.stores.linkInvites.subscribe([this] { changed(); });
  // The profile may arrive or change after the screen is built; load itself decides whether the
  // change matters.
  authChanges_ = context_.common.auth.subscribe([this] { load(); });
  load();
  panel_.start();
  // The client store outlives the screen and may already hold a roster from an earlier visit.
  // Calling this directly asks for the statuses of those clients without waiting for the store's
  // next change.
  followClients();
  ticker_.startRepeating(kTick, [this] { tick(); });
}

// Coroutines still waiting hold their own copy of this shared flag, so they can read it after the
// members are gone and stop there.
ClientsScreen::~ClientsScreen() {
  *alive_ = false;
}

std::unique_ptr<RoutedScreen> makeClientsScreen(RoutedScreenContext context) {
  return std::make_unique<ClientsScreen>(std::move(context));
}

// Runs at construction and again on auth changes. It does nothing without a profile or when the
// trainer is the one already loaded, so an auth change that keeps the same account does not fetch
// both lists again.
void ClientsScreen::load() {
  const auto& profile = context_.common.auth.profile();
  if (!profile || trainerId_ == profile->id)
    return;
  // Set before the loads start, so another auth notice during them finds the same id and returns.
  trainerId_ = profile->id;
  async::spawnDetached(context_.stores.clients.loadClients(profile->id), "[clients] load");
  async::spawnDetached(context_.stores.invitations.loadPendingInvitations(profile->id),
                       "[clients] load pending invitations");
}

// Redraws on each change of the client store but reads statuses again just when the ids differ. An
// empty roster at the start equals the empty statusIds_, so no read is made for it.
void ClientsScreen::followClients() {
  auto ids = clientIdsOf(context_.stores.clients.state().clients);
  if (ids != statusIds_) {
    // Copied first because ids is moved into the coroutine on the next line. The raised round
    // number makes a read that is still running for the previous set out of date.
    statusIds_ = ids;
    async::spawnDetached(loadStatuses(std::move(ids), ++statusRound_), "[clients] statuses");
  }
  changed();
}

// Takes the ids by value because the coroutine outlives the caller's local vector. It reads logs
// and planned sessions for the whole set in two queries, then works out one status per id in
// memory.
async::Task<void> ClientsScreen::loadStatuses(std::vector<std::string> clientIds,
                                              std::uint64_t round) {
  // Copied before the first wait, while the screen certainly exists; alive_ itself could not be
  // read afterwards.
  const auto alive = alive_;
  auto& database = context_.stores.invitations.database();
  // Taken once, so the log query and the day counts for all clients are measured from the same
  // moment even if the queries are slow.
  const auto now = async::now();
  std::map<std::string, stores::TrainingStatus> statuses;
  bool failed = false;
  try {
    const auto logs = co_await stores::readAdherenceLogsOfClients(database, clientIds, now);
    const auto planned = co_await stores::readPlannedSessions(database, clientIds);
    for (const auto& id : clientIds) {
      const auto clientLogs = logs.find(id);
      const auto clientPlanned = planned.find(id);
      // A client missing from either result counts as having no logs or no planned sessions, so
      // each id still gets a status after a successful read.
      const auto stats = stores::adherenceStats(
          clientLogs == logs.end() ? std::vector<stores::AdherenceLog>{} : clientLogs->second, now,
          clientPlanned == planned.end() ? 0 : clientPlanned->second);
      statuses[id] = stores::trainingStatus(stats);
    }
  } catch (...) {
    log::warn("[clients] training statuses could not be read:", std::current_exception());
    failed = true;
  }
  // The flag must be tested first, as statusRound_ is a member and may be gone. The round test
  // drops overtaken answers: if round 1 asked for c-1 and the list then grew, round 2 is current
  // and round 1's late result is ignored.
  if (!*alive || round != statusRound_)
    co_return;
  // A failed read empties the map, so the column shows dashes instead of statuses belonging to an
  // earlier set of clients.
  statuses_ = failed ? std::map<std::string, stores::TrainingStatus>{} : std::move(statuses);
  changed();
}

// Statuses are read for clients of all kinds, so it is this test on the relation that keeps an
// inactive or pending client's training out of both the cell and its sort value.
std::optional<stores::TrainingStatus> ClientsScreen::trainingStatusOf(
    const ClientRelationView& relation) const {
  if (relation.status != "active")
    return std::nullopt;
  const auto found = statuses_.find(relation.client_id);
  return found == statuses_.end() ? std::nullopt
                                  : std::optional<stores::TrainingStatus>(found->second);
}

// Builds the translation key from the stored status, so "active" becomes "status.active". A new
// status value needs a text under the matching key.
std::string ClientsScreen::statusText(const std::string& status) const {
  return context_.common.texts.translate("status." + status);
}

// Tells the ticker whether any wait is still running, in the invite panel or among the pending
// invitations. Connectivity is passed as true because time left is what matters here, not whether
// the button could be pressed.
bool ClientsScreen::countingDown(std::int64_t now) const {
  if (panel_.countingDown(now))
    return true;
  const auto& cooldowns = context_.stores.linkInvites.state().cooldownUntil;
  for (const auto& invitation : context_.stores.invitations.state().pendingInvitations) {
    const auto found = cooldowns.find(invitation.id);
    const auto cooldown =
        found == cooldowns.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
    if (cl::reminderStatus(invitation.invited_at, cooldown, true, now).secondsLeft > 0)
      return true;
  }
  return false;
}

// The pointer leads into the store's own list, so it holds until that list changes. Use it at once
// and do not keep it across a co_await; null means the invitation is no longer pending.
const stores::PendingInvitationView* ClientsScreen::shownInvitation(
    const std::string& relationId) const {
  const auto& pending = context_.stores.invitations.state().pendingInvitations;
  const auto found = std::find_if(pending.begin(), pending.end(),
                                  [&](const auto& shown) { return shown.id == relationId; });
  return found == pending.end() ? nullptr : &*found;
}

// Applies the same conditions that renderReminder uses for its button. They are checked again when
// the event arrives because the press may come from a page drawn before the invitation went, a
// send began or the connection dropped.
bool ClientsScreen::mayResend(const std::string& relationId) const {
  const auto* invitation = shownInvitation(relationId);
  if (!invitation)
    return false;
  const auto& state = context_.stores.linkInvites.state();
  if (state.busy.contains(relationId))
    return false;
  const auto found = state.cooldownUntil.find(relationId);
  const auto cooldown = found == state.cooldownUntil.end()
                            ? std::nullopt
                            : std::optional<std::int64_t>(found->second);
  return cl::reminderStatus(invitation->invited_at, cooldown, context_.connectivity.isOnline(),
                            async::nowMs())
             .blocked == cl::Blocked::No;
}

void ClientsScreen::tick() {
  // One more render after the last countdown ends enables what it blocked.
  const bool counting = countingDown(async::nowMs());
  // While something counts down this redraws on each tick. With 1 second left, that tick draws "1
  // s", and the next finds nothing counting but wasCountingDown_ still set, so it draws once more
  // and then the ticks go quiet.
  if (counting || wasCountingDown_)
    changed();
  wasCountingDown_ = counting;
}

// --- Events ------------------------------------------------------------------

bool ClientsScreen::handleEvent(const UiEvent& event) {
  // The parts are asked in turn and the first to accept an event ends the search, so the dialogs
  // get theirs before the table and the panel.
  if (addDialog_.handleEvent(event) || cancelConfirm_.handleEvent(event) ||
      table_.handleEvent(event) || panel_.handleEvent(event)) {
    changed();
    return true;
  }
  if (event.action == "cl:add") {
    addDialog_.open();
  } else if (event.action == "cl:search") {
    search_ = event.value.value_or("");
    // A new search, a new filter or clearing both starts from the first page, so rows opened up
    // for one result do not carry over to the next.
    rowLimit_ = kRowsPerPage;
  } else if (event.action == "cl:filter") {
    filter_ = cl::statusFilterNamed(stringArg(event, "filter"));
    rowLimit_ = kRowsPerPage;
  } else if (event.action == "cl:clear-filter") {
    search_.clear();
    filter_ = cl::StatusFilter::All;
    rowLimit_ = kRowsPerPage;
  } else if (event.action == "cl:show-more") {
    rowLimit_ += kRowsPerPage;
  } else if (event.action == "cl:retry") {
    if (trainerId_)
      async::spawnDetached(context_.stores.clients.loadClients(*trainerId_), "[clients] reload");
  } else if (event.action == "cl:open-client") {
    if (const auto clientId = stringArg(event, "clientId"); !clientId.empty())
      context_.common.navigate("/clients/" + clientId);
  } else if (event.action == "cl:resend") {
    if (const auto id = stringArg(event, "id"); mayResend(id))
      async::spawnDetached(resend(id), "[clients] resend");
  } else if (event.action == "cl:cancel-invitation") {
    // An invitation that has left the pending list since the page was drawn opens no question.
    if (const auto id = stringArg(event, "id"); shownInvitation(id))
      askToCancel(id);
  } else {
    // Returns before the redraw, leaving an unknown action to the caller.
    return false;
  }
  changed();
  return true;
}

// Sends the reminder on the server first, then records its time locally and reloads the pending
// list. The id is taken by value, as the event it came from is gone by the time the answer
// arrives.
async::Task<void> ClientsScreen::resend(std::string relationId) {
  const auto alive = alive_;
  const auto& texts = context_.common.texts;
  const auto result = co_await context_.stores.linkInvites.resendRelation(relationId);
  if (!*alive)
    co_return;
  if (!result.ok) {
    context_.common.toaster.error(texts.translate(result.message));
    co_return;
  }
  context_.common.toaster.success(texts.translate(result.message));
  try {
    auto recording = context_.stores.invitations.recordReminder(relationId, result.invitedAt);
    co_await std::move(recording);
  } catch (...) {
    // The reminder has already gone out and been reported as sent, so a failure to record it
    // locally is logged and not shown as a failed send.
    log::warn("Mirroring the resent invitation failed:", std::current_exception());
  }
  // The screen may have closed during the recording, so the flag is tested a second time. The
  // reload follows whether the recording worked or not.
  if (*alive && trainerId_) {
    auto reloading = context_.stores.invitations.loadPendingInvitations(*trainerId_);
    co_await std::move(reloading);
  }
}

// Nothing is cancelled until the question is confirmed. The callback copies the id because the
// reference passed in ends with this call.
void ClientsScreen::askToCancel(const std::string& relationId) {
  const auto& texts = context_.common.texts;
  cancelConfirm_.ask({.title = texts.translate("trainer.cancelInvitationTitle"),
                      .description = texts.translate("trainer.cancelInvitationConfirm"),
                      .confirmText = texts.translate("common.confirm")},
                     [this, relationId] {
                       async::spawnDetached(cancelInvitation(relationId), "[clients] cancel");
                     });
}

// Asks the store to cancel and words its outcome. Errors from the cancel and from the reload after
// it both end in the catch below, where they become a toast if the screen is still open.
async::Task<void> ClientsScreen::cancelInvitation(std::string relationId) {
  const auto alive = alive_;
  if (!trainerId_)
    co_return;
  // Copied before waiting, so the cancel and the reloads act for the same trainer even if the
  // signed-in profile changes meanwhile.
  const auto trainerId = *trainerId_;
  const auto& texts = context_.common.texts;
  auto& toaster = context_.common.toaster;
  try {
    auto cancelling = context_.stores.invitations.cancelInvitation(relationId, trainerId);
    const auto outcome = co_await std::move(cancelling);
    if (!*alive)
      co_return;
    if (outcome == stores::CancelInvitationOutcome::Cancelled) {
      toaster.success(texts.translate("trainer.invitationCancelled"));
    } else {
      // The invitation was answered or removed elsewhere, so both lists may be out of date. The
      // roster reload runs on its own while this coroutine waits for the pending one.
      toaster.info(texts.translate("trainer.inviteNoLongerPending"));
      async::spawnDetached(context_.stores.clients.loadClients(trainerId), "[clients] reload");
      auto reloading = context_.stores.invitations.loadPendingInvitations(trainerId);
      co_await std::move(reloading);
    }
  } catch (...) {
    if (*alive)
      toaster.error(backend::userMessage(std::current_exception(), texts));
  }
}

// --- Rendering -----------------------------------------------------------------

Node ClientsScreen::renderHeader(std::size_t shownCount) const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.clients.state();
  // Counts what passes the search and filter when either is in use, otherwise the whole roster. It
  // ignores the row limit: 130 matching clients read as 130 even though 50 are drawn.
  const std::size_t count = cl::isNarrowed(search_, filter_) ? shownCount : state.clients.size();
  const std::string subtitle = state.isLoadingClients
                                   ? texts.translate("common.loading")
                                   : texts.translate("count.clients", {{"count", count}});
  return h("header", {{"class", "clients-header"}},
           {h("div", {},
              {h("h1", {{"class", "screen__title"}}, {text(texts.translate("trainer.myClients"))}),
               h("p", {{"class", "clients-header__count"}, {"data-testid", "clients-count"}},
                 {text(subtitle)})}),
            c::button({.label = texts.translate("trainer.addClient"),
                       .action = c::Action{"cl:add"},
                       .icon = c::Icon::Plus,
                       .id = "cl-add-client"})});
}

// Draws the reminder button with at most one hint saying why it is blocked. The wait is worked out
// afresh at each render from the invitation time, a cooldown the store may hold for this id, the
// connection and the clock.
Node ClientsScreen::renderReminder(const stores::PendingInvitationView& invitation) const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.linkInvites.state();
  const auto found = state.cooldownUntil.find(invitation.id);
  const auto cooldown = found == state.cooldownUntil.end()
                            ? std::nullopt
                            : std::optional<std::int64_t>(found->second);
  const auto status = cl::reminderStatus(invitation.invited_at, cooldown,
                                         context_.connectivity.isOnline(), async::nowMs());
  const bool busy = state.busy.contains(invitation.id);
  Node reminder = h("div", {{"class", "invite-actions"}},
                    {c::button({.label = texts.translate("invites.resend"),
                                .action = c::Action{"cl:resend", json{{"id", invitation.id}}},
                                .variant = c::ButtonVariant::Outline,
                                .size = c::ButtonSize::Small,
                                .icon = c::Icon::Send,
                                .loading = busy,
                                .disabled = busy || status.blocked != cl::Blocked::No,
                                .id = "cl-resend-" + invitation.id})});
  // Being offline has a hint of its own instead of a countdown, because waiting would not help
  // until the connection is back.
  if (status.blocked == cl::Blocked::Offline) {
    reminder.append(h("p", {{"class", "invite-actions__hint"}},
                      {text(texts.translate("invites.offlineHint"))}));
  } else if (status.blocked == cl::Blocked::Cooldown) {
    reminder.append(
        h("p", {{"class", "invite-actions__hint"}},
          {text(texts.translate(
              "invites.availableIn",
              {{"time", backend::waitText(static_cast<double>(status.secondsLeft))}}))}));
  }
  return reminder;
}

// Gives no node at all when nothing is pending, so the heading does not stand over an empty list.
std::optional<Node> ClientsScreen::renderPendingInvitations() const {
  const auto& texts = context_.common.texts;
  const auto& pending = context_.stores.invitations.state().pendingInvitations;
  if (pending.empty())
    return std::nullopt;
  Node list = h("ul", {{"class", "pending-invitations__list"}});
  for (const auto& invitation : pending) {
    const std::string name = invitation.client_name.value_or("");
    const std::string email = invitation.client_email.value_or("");
    // The avatar and the text fall back differently: name, then address, then "?" for the avatar
    // but the translated "no name" for the text.
    const std::string avatarName = !name.empty() ? name : !email.empty() ? email : "?";
    const std::string shown = !name.empty()    ? name
                              : !email.empty() ? email
                                               : texts.translate("settings.noName");
    list.append(
        h("li", {{"class", "pending-invitation"}, {"data-testid", "pending-invitation"}},
          {c::avatar({.name = avatarName, .size = c::AvatarSize::Small}),
           h("div", {{"class", "pending-invitation__who"}},
             {h("span", {{"class", "pending-invitation__name"}}, {text(shown)}),
              h("span", {{"class", "pending-invitation__email"}}, {text(email)})}),
           c::badge(texts.translate("status.pending"), c::BadgeTone::Warning),
           renderReminder(invitation),
           c::button({.label = texts.translate("common.cancel"),
                      .action = c::Action{"cl:cancel-invitation", json{{"id", invitation.id}}},
                      .variant = c::ButtonVariant::Ghost,
                      .size = c::ButtonSize::Small,
                      .id = "cl-cancel-" + invitation.id})}));
  }
  return h(
      "section",
      {{"class", "clients-panel pending-invitations"}, {"aria-labelledby", "cl-pending-title"}},
      {h("h2", {{"id", "cl-pending-title"}, {"class", "clients-panel__title"}},
         {text(texts.translate("trainer.pendingInvitations"))}),
       std::move(list)});
}

Node ClientsScreen::renderToolbar() const {
  const auto& texts = context_.common.texts;
  const auto placeholder = texts.translate("kovraDesktop.clients.searchPlaceholder");
  Node filters = h(
      "div",
      {{"class", "segmented"}, {"role", "group"}, {"aria-label", texts.translate("status.label")}});
  const std::pair<cl::StatusFilter, const char*> choices[] = {
      {cl::StatusFilter::All, "common.all"},
      {cl::StatusFilter::Active, "status.active"},
      {cl::StatusFilter::Pending, "status.pending"},
      {cl::StatusFilter::Inactive, "status.inactive"}};
  for (const auto& [choice, key] : choices) {
    // The same name serves as the button's id and as the event argument that handleEvent turns
    // back into a filter, so statusFilterName and statusFilterNamed must agree.
    const std::string name(cl::statusFilterName(choice));
    Node option = h("button",
                    {{"type", "button"},
                     {"id", "cl-filter-" + name},
                     {"class", choice == filter_ ? "segmented__option segmented__option--on"
                                                 : "segmented__option"},
                     {"aria-pressed", choice == filter_ ? "true" : "false"}},
                    {text(texts.translate(key))});
    c::bindAction(option, protocol::kOnClick, c::Action{"cl:filter", json{{"filter", name}}});
    filters.append(std::move(option));
  }
  return h("div", {{"class", "clients-toolbar"}},
           {h("div", {{"class", "clients-toolbar__search"}},
              {c::textInput({.id = "cl-search",
                             .value = search_,
                             .type = c::InputType::Search,
                             .onInput = c::Action{"cl:search"},
                             .placeholder = placeholder,
                             .icon = c::Icon::Search,
                             .ariaLabel = placeholder,
                             .autocomplete = "off"},
                            texts)}),
            std::move(filters)});
}

// The order of these cases matters: loading, failed with nothing to show, no clients at all,
// clients but none passing the filter, and last the table. Testing the filtered rows earlier would
// tell a trainer without clients to clear a filter.
Node ClientsScreen::renderContent(const std::vector<ClientRelationView>& shown) {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.clients.state();
  if (state.isLoadingClients) {
    Node placeholders = h("div", {{"class", "clients-loading"}, {"aria-busy", "true"}});
    for (int i = 0; i < kPlaceholderRows; ++i)
      placeholders.append(c::skeletonTableRow(4));
    return placeholders;
  }
  // An error replaces the page just when there are no clients to show; if a reload fails with a
  // roster still held, the rows stay.
  if (state.error && state.clients.empty()) {
    return c::emptyState({.icon = c::Icon::AlertCircle,
                          .title = texts.translate("errors.loadClientsFailed"),
                          .description = texts.translate("errors.generic"),
                          .primary = c::ButtonProps{.label = texts.translate("common.tryAgain"),
                                                    .action = c::Action{"cl:retry"},
                                                    .id = "cl-retry"}});
  }
  if (state.clients.empty()) {
    return c::emptyState({.icon = c::Icon::Users,
                          .title = texts.translate("trainer.noClients"),
                          .description = texts.translate("trainer.inviteClient"),
                          .primary = c::ButtonProps{.label = texts.translate("trainer.addClient"),
                                                    .action = c::Action{"cl:add"},
                                                    .id = "cl-empty-add"}});
  }
  if (shown.empty()) {
    return c::emptyState(
        {.icon = c::Icon::Search,
         .title = texts.translate("search.noResults"),
         .primary = c::ButtonProps{.label = texts.translate("kovraDesktop.filters.clear"),
                                   .action = c::Action{"cl:clear-filter"},
                                   .id = "cl-clear-filter"}});
  }
  // The order is worked out over all passing rows and cut afterwards, so the page holds the first
  // rows of the whole sorted list. Cutting first would sort just the fifty that happened to come
  // first.
  const auto order = table_.order(shown);
  const std::size_t drawn = std::min(rowLimit_, shown.size());
  std::vector<ClientRelationView> visible;
  visible.reserve(drawn);
  for (std::size_t i = 0; i < drawn; ++i)
    visible.push_back(shown[order[i]]);
  Node content =
      h("div", {{"class", "clients-table"}},
        {table_.render(
            visible,
            {.rowKey = [](const ClientRelationView& relation) { return relation.id; },
             .rowAction = [](const ClientRelationView& relation) -> std::optional<c::Action> {
               return c::Action{"cl:open-client", json{{"clientId", relation.client_id}}};
             },
             .label = texts.translate("trainer.myClients")})});
  if (drawn < shown.size()) {
    // Names what the next press will add. Of 130 rows with 50 drawn the button offers 50, and with
    // 100 drawn it offers the remaining 30.
    const auto more = static_cast<std::int64_t>(std::min(kRowsPerPage, shown.size() - drawn));
    content.append(
        h("div", {{"class", "clients-table__more"}},
          {c::button({.label = texts.translate("kovraDesktop.clients.showMore", {{"count", more}}),
                      .action = c::Action{"cl:show-more"},
                      .variant = c::ButtonVariant::Outline,
                      .id = "cl-show-more"})}));
  }
  return content;
}

// Filters the roster once and passes the same rows to the header and the content, so the count and
// the table agree. Sections with nothing to say are left out, and the dialogs come after the page
// content.
Node ClientsScreen::render() {
  const auto shown = cl::filterRoster(context_.stores.clients.state().clients, search_, filter_);
  Node screen = h("div", {{"class", "screen clients-screen"}, {"data-testid", "clients-screen"}},
                  {renderHeader(shown.size())});
  if (auto pending = renderPendingInvitations())
    screen.append(std::move(*pending));
  if (auto links = panel_.render())
    screen.append(std::move(*links));
  screen.append(renderToolbar());
  screen.append(renderContent(shown));
  if (auto dialog = addDialog_.render())
    screen.append(std::move(*dialog));
  if (cancelConfirm_.isOpen())
    screen.append(cancelConfirm_.render(context_.common.texts));
  for (auto& dialog : panel_.renderDialogs())
    screen.append(std::move(dialog));
  return screen;
}

}  // namespace kovra::ui::screens
