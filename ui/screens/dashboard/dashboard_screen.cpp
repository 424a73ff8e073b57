/*
 * Draws the trainer's landing screen and keeps its attention panel in step with the client and
 * routine stores. Store and sign-in notifications run follow(), which compares a key of the
 * present inputs with the last computed one and starts compute() when they differ. compute() reads
 * the workout logs asynchronously, ranks the clients and sets the panel state, which the render
 * methods turn into nodes. Clicks come back to handleEvent() as "db:" actions. A round counter and
 * a shared alive flag stop late results from replacing newer ones or touching a destroyed screen.
 */
#include "ui/screens/dashboard/dashboard_screen.h"

#include <algorithm>

#include "base/async/detached.h"
#include "base/async/scheduler.h"
#include "base/log/log.h"
#include "ui/components/avatar.h"
#include "ui/components/badge.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/components/skeleton.h"
#include "ui/stores/adherence_queries.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens {

namespace c = components;
namespace d = dashboard;
using nlohmann::json;

namespace {

// Upper limit for each of the two recent cards, clients and routines.
constexpr std::size_t kRecentCount = 5;
// Entries drawn at once: the most urgent come first, and a long list grows on
// request, so opening the dashboard never lays out hundreds of rows.
constexpr std::size_t kEntriesPerPage = 25;
constexpr int kAttentionPlaceholders = 3;

// Gives an empty string when the arguments are no object, or the entry is missing or not a string.
// Checking the type first keeps get() from throwing on an unexpected event.
std::string stringArg(const UiEvent& event, const char* name) {
  if (event.args.is_object() && event.args.contains(name) && event.args[name].is_string())
    return event.args[name].get<std::string>();
  return "";
}

// The anchor carries its path twice: as the href, and as the argument of the db:go action that
// handleEvent() passes to navigate().
Node link(const std::string& path, const std::string& id, std::vector<Node> children,
          const std::string& className) {
  Node element = h("a", {{"id", id}, {"href", path}, {"class", className}}, std::move(children));
  c::bindAction(element, protocol::kOnClick, c::Action{"db:go", json{{"path", path}}});
  return element;
}

// The sort key for recent clients: the acceptance time, or the invitation time while there is
// none. It returns a reference into the relation, so the relation must outlive the result.
const std::string& acceptedOrInvited(const stores::ClientRelationView& relation) {
  return relation.accepted_at ? *relation.accepted_at : relation.invited_at;
}

}  // namespace

// The subscriptions are in place before load() starts, so store changes caused by the loads reach
// follow(). The closing follow() covers stores that already hold their lists.
DashboardScreen::DashboardScreen(RoutedScreenContext context)
    : context_(std::move(context)), entryLimit_(kEntriesPerPage) {
  clientChanges_ = context_.stores.clients.subscribe([this] { follow(); });
  routineChanges_ = context_.stores.routines.subscribe([this] { follow(); });
  // The profile may be absent when the screen opens or change later, so a sign-in change tries
  // load() again. For the trainer already loaded that call returns at once.
  authChanges_ = context_.common.auth.subscribe([this] {
    load();
    follow();
  });
  load();
  follow();
}

// Member coroutines may still be suspended here. Each holds its own reference to the flag, so it
// can read false after the screen is gone.
DashboardScreen::~DashboardScreen() {
  *alive_ = false;
}

std::unique_ptr<RoutedScreen> makeDashboardScreen(RoutedScreenContext context) {
  return std::make_unique<DashboardScreen>(std::move(context));
}

// Loads once per trainer id. Without a profile nothing happens, and an id remembered earlier stays
// in place.
void DashboardScreen::load() {
  const auto& profile = context_.common.auth.profile();
  if (!profile || trainerId_ == profile->id)
    return;
  // Set before the loads start, so that a follow() they trigger builds its key with the new
  // trainer and compute() reads that trainer's seen marks.
  trainerId_ = profile->id;
  async::spawnDetached(context_.stores.clients.loadClients(profile->id), "[dashboard] clients");
  async::spawnDetached(context_.stores.routines.loadRoutines(profile->id), "[dashboard] routines");
}

bool DashboardScreen::storesLoading() const {
  return context_.stores.clients.state().isLoadingClients ||
         context_.stores.routines.state().isLoadingRoutines;
}

// Covers what the attention list takes from the stores: the trainer, the active clients with their
// display names, and the clients with an active routine. A pending relation or a routine's name
// does not alter it. For trainer "t" and an active client "c-1" named Ana with an active routine,
// the key is ["t",["c-1","Ana"],"c-1"]. The order of the lists counts, so a reordered store also
// leads to a new computation.
std::string DashboardScreen::inputsKey() const {
  json key = json::array({trainerId_.value_or("")});
  for (const auto& relation : context_.stores.clients.state().clients) {
    if (relation.status == "active")
      key.push_back(json::array({relation.client_id, d::attentionName(relation)}));
  }
  for (const auto& routine : context_.stores.routines.state().routines) {
    if (routine.is_active && routine.client_id)
      key.push_back(*routine.client_id);
  }
  return key.dump();
}

void DashboardScreen::follow(bool force) {
  // Redraws even when nothing is recomputed, because the counters and the recent cards read the
  // stores directly.
  changed();
  // Nothing is computed from lists that are still arriving. The work waits for a later call that
  // finds both stores idle.
  if (storesLoading()) {
    // A finished reload may bring new logs even when the lists look the same.
    computedKey_.reset();
    return;
  }
  auto key = inputsKey();
  // An empty computedKey_ equals no string, so the first pass, and the first one after a reload,
  // goes on to compute.
  if (!force && computedKey_ == key)
    return;
  // Recorded when the work starts, not when it ends, so further notifications with the same inputs
  // do not start a second read. It also stays after a failed read, which is why a retry must be
  // forced.
  computedKey_ = std::move(key);
  // Raising round_ makes any computation still running out of date.
  async::spawnDetached(compute(++round_), "[dashboard] attention");
}

// Works on local copies up to the co_await, then checks that its result is still wanted before it
// writes to members. A failed read ends in the Error state; the exception does not leave the
// coroutine.
async::Task<void> DashboardScreen::compute(std::uint64_t round) {
  // Copies the shared pointer into the coroutine, so the flag outlives the screen.
  const auto alive = alive_;
  // Both lists are copied, because the stores may replace theirs while the read is suspended.
  const auto relations = context_.stores.clients.state().clients;
  const auto routines = context_.stores.routines.state().routines;
  std::vector<std::string> ids;
  for (const auto& relation : relations) {
    if (relation.status == "active")
      ids.push_back(relation.client_id);
  }
  // One time serves the read, the day counts and the hard ratings, so they agree on where the week
  // begins even if the read takes long.
  const auto now = async::now();
  const auto seen = trainerId_ ? stores::readSeenHardRatings(context_.window.storage(), *trainerId_)
                               : stores::SeenHardRatings{};
  // Stays empty when the read or the ranking throws. That keeps a failure apart from a successful
  // result with nobody in it.
  std::optional<std::vector<d::AttentionEntry>> entries;
  try {
    auto reading = stores::readAdherenceLogsOfClients(context_.stores.invitations.database(),
                                                      std::move(ids), now);
    const auto logs = co_await std::move(reading);
    entries = d::attentionList(d::attentionInputs(relations, routines, logs, seen, now));
  } catch (...) {
    log::warn("[dashboard] the clients' logs could not be read:", std::current_exception());
  }
  // The flag must be tested first: after destruction round_ is no longer there to read. A
  // different round means that follow() has started a newer computation, which will fill the panel
  // itself.
  if (!*alive || round != round_)
    co_return;
  if (!entries) {
    // Dropping the old entries keeps attention() from returning a list that belongs to an earlier
    // result.
    panel_ = PanelState::Error;
    entries_.clear();
  } else {
    entries_ = std::move(*entries);
    panel_ = entries_.empty() ? PanelState::AllGood : PanelState::List;
  }
  changed();
}

// Returns false for actions it does not know, without a redraw.
bool DashboardScreen::handleEvent(const UiEvent& event) {
  if (event.action == "db:go") {
    context_.common.navigate(stringArg(event, "path"));
  } else if (event.action == "db:show-more") {
    // The limit goes from 25 to 50 and so on. It may exceed the number of entries, and a
    // recomputed list keeps it.
    entryLimit_ += kEntriesPerPage;
  } else if (event.action == "db:retry") {
    panel_ = PanelState::Loading;
    // Forced, because after a failed read the inputs usually match the recorded key and a plain
    // follow() would return without computing.
    follow(true);
  } else {
    return false;
  }
  changed();
  return true;
}

// --- Rendering -----------------------------------------------------------------

Node DashboardScreen::renderGreeting() const {
  const auto& texts = context_.common.texts;
  const auto& profile = context_.common.auth.profile();
  // A missing profile, a missing name and an empty name all end in the same fixed word.
  const std::string name = profile && profile->full_name && !profile->full_name->empty()
                               ? *profile->full_name
                               : std::string("Trainer");
  return h("header", {{"class", "dashboard-greeting"}},
           {h("h1", {{"class", "screen__title"}, {"data-testid", "dashboard-greeting"}},
              {text(texts.translate("auth.welcome") + ", " + name)}),
            h("p", {{"class", "dashboard-greeting__sub"}},
              {text(texts.translate("navigation.dashboard"))})});
}

// Builds one row: avatar, name, a badge for each reason in the order attentionReasons() gave them,
// then the buttons. The client id goes into the button ids, so they differ from row to row.
Node DashboardScreen::renderAttentionEntry(const d::AttentionEntry& entry) const {
  const auto& texts = context_.common.texts;
  Node badges = h("div", {{"class", "attention-entry__reasons"}});
  // Noted while the badges are built, because the button that depends on it belongs to the actions
  // further down.
  bool noRoutine = false;
  for (const auto& reason : entry.reasons) {
    switch (reason.kind) {
      case d::ReasonKind::NoRoutine:
        noRoutine = true;
        badges.append(c::badge(texts.translate("kovraDesktop.dashboard.reason.noRoutine"),
                               c::BadgeTone::Warning));
        break;
      case d::ReasonKind::NeverLogged:
        badges.append(c::badge(texts.translate("kovraDesktop.dashboard.reason.neverLogged"),
                               c::BadgeTone::Warning));
        break;
      case d::ReasonKind::Quiet:
        // The day count is passed as "count" for the translated text: 9 reads "No workout in 9
        // days" in English.
        badges.append(c::badge(
            texts.translate("kovraDesktop.dashboard.reason.quiet", {{"count", reason.value}}),
            c::BadgeTone::Warning));
        break;
      // The one reason with the Danger tone; the other three share Warning.
      case d::ReasonKind::Hard:
        badges.append(c::badge(
            texts.translate("kovraDesktop.dashboard.reason.hard", {{"count", reason.value}}),
            c::BadgeTone::Danger));
        break;
    }
  }
  Node actions = h("div", {{"class", "attention-entry__actions"}});
  // Offered only to clients without an active routine. The client id travels in the query of the
  // path.
  if (noRoutine) {
    actions.append(c::button(
        {.label = texts.translate("kovraDesktop.dashboard.createRoutine"),
         .action = c::Action{"db:go", json{{"path", "/routines/new?clientId=" + entry.clientId}}},
         .size = c::ButtonSize::Small,
         .id = "db-create-" + entry.clientId}));
  }
  const auto openLabel = texts.translate("kovraDesktop.dashboard.openClient");
  // The visible label is the same in every row, so the accessible one adds the name, as in "Open
  // client Kai".
  actions.append(
      c::button({.label = openLabel,
                 .action = c::Action{"db:go", json{{"path", "/clients/" + entry.clientId}}},
                 .variant = c::ButtonVariant::Outline,
                 .size = c::ButtonSize::Small,
                 .id = "db-open-" + entry.clientId,
                 .ariaLabel = openLabel + " " + entry.name}));
  // Without a name the avatar shows "?", while the name itself stays blank.
  return h(
      "li", {{"class", "attention-entry"}, {"data-testid", "attention-entry"}},
      {c::avatar({.name = entry.name.empty() ? "?" : entry.name, .size = c::AvatarSize::Small}),
       h("span", {{"class", "attention-entry__name"}}, {text(entry.name)}), std::move(badges),
       std::move(actions)});
}

Node DashboardScreen::renderAttention() const {
  const auto& texts = context_.common.texts;
  Node body = h("div", {{"id", "db-attention-body"}, {"class", "dashboard-card__body"}});
  // Loading stores take precedence over panel_, so a result from before a reload is hidden behind
  // the skeleton until both stores are idle again.
  if (storesLoading() || panel_ == PanelState::Loading) {
    body.set("aria-busy", "true");
    body.append(c::skeleton(c::SkeletonShape::TextLine, kAttentionPlaceholders));
  } else if (panel_ == PanelState::Error) {
    body.append(h("p", {{"class", "dashboard-card__message"}},
                  {text(texts.translate("kovraDesktop.dashboard.loadFailed"))}));
    body.append(c::button({.label = texts.translate("common.tryAgain"),
                           .action = c::Action{"db:retry"},
                           .variant = c::ButtonVariant::Outline,
                           .size = c::ButtonSize::Small,
                           .id = "db-retry"}));
  } else if (panel_ == PanelState::AllGood) {
    body.append(h("p", {{"class", "dashboard-card__message dashboard-all-good"}},
                  {c::icon(c::Icon::CheckCircle, "dashboard-all-good__icon"),
                   text(texts.translate("kovraDesktop.dashboard.allGood"))}));
  } else {
    Node list = h("ul", {{"class", "attention-list"}, {"data-testid", "attention-list"}});
    // Caps the limit at the list's size, which keeps the index below in range.
    const std::size_t drawn = std::min(entryLimit_, entries_.size());
    for (std::size_t i = 0; i < drawn; ++i)
      list.append(renderAttentionEntry(entries_[i]));
    body.append(std::move(list));
    if (drawn < entries_.size()) {
      // The button names what the next click will add: with 30 entries and 25 drawn it offers 5,
      // with 60 and 25 drawn it offers 25.
      const auto more =
          static_cast<std::int64_t>(std::min(kEntriesPerPage, entries_.size() - drawn));
      body.append(
          c::button({.label = texts.translate("kovraDesktop.clients.showMore", {{"count", more}}),
                     .action = c::Action{"db:show-more"},
                     .variant = c::ButtonVariant::Ghost,
                     .size = c::ButtonSize::Small,
                     .id = "db-show-more"}));
    }
  }
  body.asRegion();
  return h(
      "section",
      {{"class", "dashboard-card dashboard-attention"}, {"aria-labelledby", "db-attention-title"}},
      {h("h2", {{"id", "db-attention-title"}, {"class", "dashboard-card__title"}},
         {c::icon(c::Icon::AlertTriangle, "dashboard-attention__icon"),
          text(texts.translate("kovraDesktop.dashboard.needsAttention"))}),
       std::move(body)});
}

// The first two numbers count every relation and every routine whatever their status, so pending
// and inactive clients are included. The third counts active routines only, including those
// without a client.
Node DashboardScreen::renderCounters() const {
  const auto& texts = context_.common.texts;
  const auto& clients = context_.stores.clients.state().clients;
  const auto& routines = context_.stores.routines.state().routines;
  const auto active =
      std::count_if(routines.begin(), routines.end(),
                    [](const stores::RoutineView& routine) { return routine.is_active; });
  // Two counters lead to the same path, so the id is what tells their links apart.
  const auto counter = [](const std::string& path, const std::string& id, const std::string& label,
                          std::size_t count) {
    return link(path, id,
                {h("span", {{"class", "dashboard-counter__value"}}, {text(std::to_string(count))}),
                 h("span", {{"class", "dashboard-counter__label"}}, {text(label)})},
                "dashboard-counter");
  };
  return h(
      "nav", {{"class", "dashboard-counters"}, {"data-testid", "dashboard-counters"}},
      {counter("/clients", "db-count-clients", texts.translate("trainer.clients"), clients.size()),
       counter("/routines", "db-count-routines", texts.translate("trainer.routines"),
               routines.size()),
       counter("/routines", "db-count-active", texts.translate("trainer.activeRoutines"),
               static_cast<std::size_t>(active))});
}

// Shows up to five active clients, the newest first.
Node DashboardScreen::renderRecentClients() const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.clients.state();
  Node body = h("div", {{"class", "dashboard-card__body"}});
  // Points into the store's own list, which spares copying the relations for the sort. The
  // pointers are used only within this call.
  std::vector<const stores::ClientRelationView*> active;
  for (const auto& relation : state.clients) {
    if (relation.status == "active")
      active.push_back(&relation);
  }
  // Looks at the client store alone, so this card can fill while the routines are still loading.
  if (state.isLoadingClients) {
    body.append(c::skeleton(c::SkeletonShape::TextLine, 3));
  } else if (active.empty()) {
    body.append(h("p", {{"class", "dashboard-card__message"}},
                  {text(texts.translate("trainer.noClients"))}));
  } else {
    // The times are compared as text, which gives time order as long as they share one fixed-width
    // format. Equal times keep the store's order.
    std::stable_sort(active.begin(), active.end(), [](const auto* a, const auto* b) {
      return acceptedOrInvited(*a) > acceptedOrInvited(*b);
    });
    Node list = h("ul", {{"class", "dashboard-recent"}, {"data-testid", "recent-clients"}});
    for (std::size_t i = 0; i < std::min(kRecentCount, active.size()); ++i) {
      const auto& relation = *active[i];
      // A client without a name shows the e-mail on both lines, because attentionName() falls back
      // to it as well.
      const auto email = relation.profile ? relation.profile->email : std::string();
      const auto name = d::attentionName(relation);
      list.append(
          h("li", {},
            {link("/clients/" + relation.client_id, "db-client-" + relation.client_id,
                  {c::avatar({.name = name.empty() ? "?" : name, .size = c::AvatarSize::Small}),
                   h("span", {{"class", "dashboard-recent__who"}},
                     {h("span", {{"class", "dashboard-recent__name"}}, {text(name)}),
                      h("span", {{"class", "dashboard-recent__sub"}}, {text(email)})})},
                  "dashboard-recent__item")}));
    }
    body.append(std::move(list));
  }
  return h("section", {{"class", "dashboard-card"}, {"aria-labelledby", "db-clients-title"}},
           {h("div", {{"class", "dashboard-card__header"}},
              {h("h2", {{"id", "db-clients-title"}, {"class", "dashboard-card__title"}},
                 {text(texts.translate("trainer.myClients"))}),
               link("/clients", "db-all-clients", {text(texts.translate("trainer.viewAll"))},
                    "dashboard-card__more")}),
            std::move(body)});
}

// Shows the first five routines in the order the store holds them, without sorting or filtering
// here; inactive ones are told apart by their badge.
Node DashboardScreen::renderRecentRoutines() const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.routines.state();
  Node body = h("div", {{"class", "dashboard-card__body"}});
  if (state.isLoadingRoutines) {
    body.append(c::skeleton(c::SkeletonShape::TextLine, 3));
  } else if (state.routines.empty()) {
    body.append(h("p", {{"class", "dashboard-card__message"}},
                  {text(texts.translate("trainer.noRoutines"))}));
  } else {
    Node list = h("ul", {{"class", "dashboard-recent"}, {"data-testid", "recent-routines"}});
    for (std::size_t i = 0; i < std::min(kRecentCount, state.routines.size()); ++i) {
      const auto& routine = state.routines[i];
      list.append(
          h("li", {},
            {link("/routines/" + routine.id, "db-routine-" + routine.id,
                  {h("span", {{"class", "dashboard-recent__name"}}, {text(routine.name)}),
                   routine.is_active
                       ? c::badge(texts.translate("status.active"), c::BadgeTone::Success)
                       : c::badge(texts.translate("status.inactive"), c::BadgeTone::Neutral)},
                  "dashboard-recent__item")}));
    }
    body.append(std::move(list));
  }
  return h("section", {{"class", "dashboard-card"}, {"aria-labelledby", "db-routines-title"}},
           {h("div", {{"class", "dashboard-card__header"}},
              {h("h2", {{"id", "db-routines-title"}, {"class", "dashboard-card__title"}},
                 {text(texts.translate("trainer.routines"))}),
               link("/routines", "db-all-routines", {text(texts.translate("trainer.viewAll"))},
                    "dashboard-card__more")}),
            std::move(body)});
}

Node DashboardScreen::render() {
  Node screen =
      h("div", {{"class", "screen dashboard-screen"}, {"data-testid", "dashboard-screen"}},
        {renderGreeting(), renderAttention()});
  // Left out while either store is loading, so a count from a half-loaded state is not shown as
  // final.
  if (!storesLoading())
    screen.append(renderCounters());
  screen.append(
      h("div", {{"class", "dashboard-columns"}}, {renderRecentClients(), renderRecentRoutines()}));
  return screen;
}

}  // namespace kovra::ui::screens
