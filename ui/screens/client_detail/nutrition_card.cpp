/*
 * Loads and draws the nutrition card of one client. load() marks the card as loading and starts
 * fetch(), which asks sharesData() for consent first, then the backend for the nutritionists, a
 * name and the meal plans, and ends in one NutritionState. render() picks its content from that
 * state, and the retry button leads through handleEvent() back to load(). A round number and a
 * shared alive flag tie a running fetch to the card, so that an outdated or orphaned result is not
 * stored.
 */
#include "ui/screens/client_detail/nutrition_card.h"

#include <cmath>

#include "backend/errors/user_message.h"
#include "base/async/detached.h"
#include "base/log/log.h"
#include "kovra_settings.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "ui/components/badge.h"
#include "ui/components/button.h"
#include "ui/components/card.h"
#include "ui/components/empty_state.h"
#include "ui/components/icon.h"
#include "ui/components/skeleton.h"

namespace kovra::ui::screens::client_detail {

namespace c = components;

namespace {

// Whole values print without a decimal point and others lose their trailing zeros: 150.0 gives
// "150", while 62.5 becomes "62.500000" and then "62.5". A missing value prints as "0".
std::string number(std::optional<double> value) {
  const double shown = value.value_or(0);
  if (shown == std::floor(shown))
    return std::to_string(static_cast<std::int64_t>(shown));
  std::string text = std::to_string(shown);
  text.erase(text.find_last_not_of('0') + 1);
  return text;
}

}  // namespace

std::string nimbelDownloadPage() {
  std::string base(native::settings::kCompanionSiteAddress);
  // Trailing slashes go first, so the joined address has a single slash before "download" whether
  // or not the setting ends in one.
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  return base + "/download/nimbel";
}

// The calorie target alone decides whether there is a line; other missing targets show as 0. With
// 2000 kcal, 150 g protein, no carbs and 62.5 g fat it reads "2000 kcal · P 150g · C 0g · F
// 62.5g".
std::optional<std::string> macrosLine(const backend::MealPlan& plan) {
  if (!plan.target_calories)
    return std::nullopt;
  return number(plan.target_calories) + " kcal · P " + number(plan.target_protein) + "g · C " +
         number(plan.target_carbs) + "g · F " + number(plan.target_fat) + "g";
}

NutritionCard::NutritionCard(RoutedScreenContext& context, std::string clientId)
    : context_(context), clientId_(std::move(clientId)) {}

// Keeps the trainer for a later retry and raises round_, which makes a fetch still under way fail
// its current() check and drop its result.
void NutritionCard::load(std::string trainerId) {
  trainerId_ = trainerId;
  state_ = NutritionState::Loading;
  async::spawnDetached(fetch(std::move(trainerId), ++round_), "[CrossNutritionView] load");
}

// Sharing counts as off unless an active training relation between this trainer and client exists;
// should several match, the first row's flag decides.
async::Task<bool> NutritionCard::sharesData(std::string trainerId) const {
  const auto& relations = db::professionalClients();
  const db::Condition where =
      db::allOf({db::eq(relations.professionalId, trainerId), db::eq(relations.clientId, clientId_),
                 db::eq(relations.serviceType, std::string("training")),
                 db::eq(relations.status, std::string("active"))});
  auto reading = db::selectRows(context_.stores.invitations.database(), relations, where);
  const auto rows = co_await std::move(reading);
  co_return !rows.empty() && rows.front()[relations.shareCrossData];
}

async::Task<void> NutritionCard::fetch(std::string trainerId, std::uint64_t round) {
  const auto alive = alive_;
  // The flag is tested first because round_ belongs to the card, which may be destroyed while the
  // fetch is suspended; the local shared pointer keeps the flag itself readable.
  const auto current = [&] { return *alive && round == round_; };
  // The outcome is gathered in locals and copied to the card only at the end, so a render between
  // two awaits does not see half a result.
  NutritionState next = NutritionState::Error;
  std::optional<std::string> name;
  std::vector<backend::MealPlan> plans;
  try {
    auto checking = sharesData(trainerId);
    const bool shares = co_await std::move(checking);
    if (!current())
      co_return;
    // With sharing off, neither the professionals, the name nor the plans are requested.
    if (!shares) {
      next = NutritionState::SharingDisabled;
    } else {
      auto& backend = context_.common.backend;
      auto asking = backend::fetchNutritionProfessionalIds(backend, clientId_);
      auto professionals = co_await std::move(asking);
      // An error result is thrown so that it meets the same catch as an exception from the calls
      // and is logged and shown the same way.
      if (!professionals.ok())
        throw backend::BackendError(*professionals.error);
      if (professionals.data->empty()) {
        next = NutritionState::NoProfessional;
      } else {
        // When several professionals come back, only the first is named, while the plans are
        // requested by client and not narrowed to that person here.
        auto naming =
            backend::crossProfessionalName(backend, professionals.data->front(), clientId_);
        name = co_await std::move(naming);
        auto reading = backend::fetchMealPlans(backend, clientId_);
        auto mealPlans = co_await std::move(reading);
        if (!mealPlans.ok())
          throw backend::BackendError(*mealPlans.error);
        plans = std::move(*mealPlans.data);
        next = NutritionState::Visible;
      }
    }
  } catch (...) {
    log::warn("[CrossNutritionView] failed to load nutrition data:", std::current_exception());
    next = NutritionState::Error;
  }
  // Checked again because a newer load may have started during the later awaits; that load's own
  // fetch then settles the state.
  if (!current())
    co_return;
  state_ = next;
  nutritionistName_ = std::move(name);
  plans_ = std::move(plans);
  context_.common.invalidate();
}

// Returns true for the card's own actions even when they achieve nothing, such as a retry before
// the first load or a link that fails to open and ends in an error toast. False leaves the event
// to others.
bool NutritionCard::handleEvent(const UiEvent& event) {
  if (event.action == "cd:nutrition-retry") {
    if (trainerId_)
      load(*trainerId_);
  } else if (event.action == "cd:open-nimbel") {
    try {
      context_.windows.openWithSystem(std::string(kNimbelLink));
    } catch (...) {
      context_.common.toaster.error(
          backend::userMessage(std::current_exception(), context_.common.texts));
    }
  } else if (event.action == "cd:get-nimbel") {
    context_.windows.openExternalLink(nimbelDownloadPage());
  } else {
    return false;
  }
  return true;
}

// Meant for the Visible state alone: an empty plans_ is drawn as the client having no meal plans,
// which would be misleading before a load or after an error.
Node NutritionCard::renderVisible() const {
  const auto& texts = context_.common.texts;
  Node body = h("div", {{"class", "nutrition"}});
  Node who = h("p", {{"class", "nutrition__who"}},
               {text(texts.translate("crossVisibility.nutritionist"))});
  // A missing name does not hold back the plans; the label then stands alone.
  if (nutritionistName_)
    who.append(h("strong", {}, {text(*nutritionistName_)}));
  body.append(std::move(who));
  if (plans_.empty()) {
    body.append(h("p", {{"class", "nutrition__none"}},
                  {text(texts.translate("crossVisibility.noMealPlans"))}));
  } else {
    Node list = h("ul", {{"class", "nutrition__plans"}});
    for (const auto& plan : plans_) {
      Node item = h("li", {{"class", "nutrition__plan"}, {"data-testid", "meal-plan"}},
                    {h("span", {{"class", "nutrition__plan-name"}}, {text(plan.name)})});
      // A plan without a calorie target shows just its name and status badge.
      if (auto macros = macrosLine(plan))
        item.append(h("span", {{"class", "nutrition__macros"}}, {text(*macros)}));
      item.append(plan.is_active
                      ? c::badge(texts.translate("status.active"), c::BadgeTone::Success)
                      : c::badge(texts.translate("status.inactive"), c::BadgeTone::Neutral));
      list.append(std::move(item));
    }
    body.append(std::move(list));
  }
  body.append(h("div", {{"class", "nutrition__actions"}},
                {c::button({.label = texts.translate("kovraDesktop.nutrition.openInNimbel"),
                            .action = c::Action{"cd:open-nimbel"},
                            .variant = c::ButtonVariant::Outline,
                            .size = c::ButtonSize::Small,
                            .id = "cd-open-nimbel"}),
                 c::button({.label = texts.translate("kovraDesktop.nutrition.getNimbel"),
                            .action = c::Action{"cd:get-nimbel"},
                            .variant = c::ButtonVariant::Ghost,
                            .size = c::ButtonSize::Small,
                            .id = "cd-get-nimbel"})}));
  body.append(h("p", {{"class", "nutrition__hint"}},
                {text(texts.translate("kovraDesktop.nutrition.consentHint"))}));
  return body;
}

Node NutritionCard::render() const {
  const auto& texts = context_.common.texts;
  // The skeleton carries the same test id as the finished card, so a lookup by that id matches in
  // every state.
  if (state_ == NutritionState::Loading)
    return h("div", {{"data-testid", "nutrition-card"}, {"aria-busy", "true"}},
             {c::skeleton(c::SkeletonShape::Card, 1)});
  // The lambda lets each state return its own body while the frame, title and read-only badge are
  // written once.
  Node body = [&] {
    switch (state_) {
      case NutritionState::Error:
        return c::emptyState({.icon = c::Icon::WifiOff,
                              .title = texts.translate("crossVisibility.offlineError"),
                              .primary = c::ButtonProps{.label = texts.translate("common.tryAgain"),
                                                        .action = c::Action{"cd:nutrition-retry"},
                                                        .id = "cd-nutrition-retry"}});
      case NutritionState::NoProfessional:
        return c::emptyState(
            {.icon = c::Icon::Utensils,
             .title = texts.translate("crossVisibility.noNutritionist"),
             .description = texts.translate("crossVisibility.noNutritionistDesc")});
      case NutritionState::SharingDisabled:
        return c::emptyState(
            {.icon = c::Icon::Lock,
             .title = texts.translate("crossVisibility.sharingDisabled"),
             .description = texts.translate("crossVisibility.sharingDisabledDesc")});
      // Visible leaves the switch for renderVisible(); Loading has already returned above and is
      // listed so that the switch names every state.
      case NutritionState::Loading:
      case NutritionState::Visible:
        break;
    }
    return renderVisible();
  }();
  return c::card(
      {.body = {std::move(body)},
       .header = {h("h2", {{"class", "detail-card__title"}},
                    {c::icon(c::Icon::Utensils),
                     text(texts.translate("crossVisibility.nutritionTitle"))}),
                  c::badge(texts.translate("crossVisibility.readOnly"), c::BadgeTone::Neutral)},
       .testId = "nutrition-card"});
}

}  // namespace kovra::ui::screens::client_detail
