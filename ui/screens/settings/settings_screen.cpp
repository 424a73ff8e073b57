/*
 * Draws the settings page as a column of sections and routes its events. The profile, password,
 * notification, sync and deletion sections are objects of their own; language, theme, shortcuts,
 * legal links and version are drawn here. An event is offered to those objects first and then
 * matched against this screen's own actions, whose arguments are checked again before a preference
 * is set or a link opened. Sign-in and connectivity changes also ask for a redraw, and render()
 * reads texts and preferences afresh each time.
 */
#include "ui/screens/settings/settings_screen.h"

#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/screens/settings/settings_rules.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens {

namespace c = components;
namespace s = settings;

namespace {

// Action names shared by both ends: the render methods bind them to controls and handleEvent
// compares against them.
constexpr const char* kLanguage = "settings:language";
constexpr const char* kTheme = "settings:theme";
constexpr const char* kLegal = "settings:legal";

struct ThemeChoice {
  Theme theme;
  c::Icon icon;
};
// Gives the order of the theme buttons and also the themes handleEvent accepts, so an entry added
// here is both drawn and selectable. Its name also needs a "settings.theme.<name>" text.
constexpr ThemeChoice kThemes[] = {
    {Theme::Light, c::Icon::Sun}, {Theme::Dark, c::Icon::Moon}, {Theme::System, c::Icon::Monitor}};

}  // namespace

// The modifier is looked up once for the given platform and repeated on each line, so a caller can
// ask for another platform's caps than the one it runs on.
std::vector<ShortcutLine> shortcutLines(const i18n::Translator& texts,
                                        c::ShortcutPlatform platform) {
  const std::string modifier = c::shortcutModifierLabel(platform);
  return {{texts.translate("settings.shortcutNewRoutine"), modifier, "N"},
          {texts.translate("settings.shortcutSearch"), modifier, "K"},
          {texts.translate("settings.shortcutSave"), modifier, "S"}};
}

// The sections are built from the members context_ and services_, since the parameters have been
// moved from by then. Members initialise in declaration order, so context_ and services_ must stay
// declared before the sections. ProfileSection takes its context by reference and keeps it, so
// context_ must also outlive it.
SettingsScreen::SettingsScreen(RoutedScreenContext context, SettingsServices services)
    : context_(std::move(context)),
      services_(std::move(services)),
      profile_(context_),
      password_(context_),
      notifications_(context_),
      sync_({.store = services_.syncStatus,
             .texts = context_.common.texts,
             .hasSchemaDrift = services_.hasSchemaDrift,
             .invalidate = context_.common.invalidate}),
      danger_(context_, services_.signOut) {
  // Both callbacks capture this. Their subscriptions are the last members declared, so they are
  // destroyed first, while the sections and context_ still exist.
  authChanges_ = context_.common.auth.subscribe([this] { context_.common.invalidate(); });
  connectivityChanges_ =
      context_.connectivity.subscribe([this](bool) { context_.common.invalidate(); });
}

SettingsScreen::~SettingsScreen() = default;

std::unique_ptr<RoutedScreen> makeSettingsScreen(RoutedScreenContext context,
                                                 SettingsServices services) {
  return std::make_unique<SettingsScreen>(std::move(context), std::move(services));
}

// Wraps a body in the common frame. The ids come from `id`: "sync" gives the element
// "settings-sync" and the heading "settings-sync-title", which aria-labelledby points to so that
// the section is announced by its title. Ids must therefore be unique on the page.
Node SettingsScreen::section(const std::string& id, c::Icon icon, const std::string& title,
                             std::vector<Node> body, std::optional<Node> action,
                             bool danger) const {
  Node header =
      h("header", {{"class", "settings-section__header"}},
        {c::icon(icon, "settings-section__icon"),
         h("h2", {{"id", "settings-" + id + "-title"}, {"class", "settings-section__title"}},
           {text(title)})});
  // The action is appended after the title, and this has to happen before the header is moved into
  // the section below.
  if (action)
    header.append(std::move(*action));
  Node element =
      h("section",
        {{"id", "settings-" + id},
         {"class", danger ? "settings-section settings-section--danger" : "settings-section"},
         {"aria-labelledby", "settings-" + id + "-title"}},
        {std::move(header)});
  for (auto& node : body)
    element.append(std::move(node));
  // Each section redraws on its own: typing in one sends nothing of the others.
  element.asRegion();
  return element;
}

// Titles are translated on each call, which is how a language change reaches them. The profile's
// header action is an optional, so its header simply has no button while the form is open.
Node SettingsScreen::render() {
  const auto& texts = context_.common.texts;
  return h("div", {{"class", "settings-screen"}},
           {h("h1", {{"class", "screen__title"}}, {text(texts.translate("settings.title"))}),
            section("profile", c::Icon::User, texts.translate("settings.profile"),
                    {profile_.render()}, profile_.renderAction()),
            section("security", c::Icon::Lock, texts.translate("settings.security"),
                    {password_.render()}),
            section("notifications", c::Icon::Bell, texts.translate("settings.notifications"),
                    {notifications_.render()}),
            section("language", c::Icon::Globe, texts.translate("settings.language"),
                    {renderLanguage()}),
            section("appearance", c::Icon::Sun, texts.translate("settings.appearance"),
                    {renderAppearance()}),
            section("shortcuts", c::Icon::Keyboard, texts.translate("settings.keyboardShortcuts"),
                    {renderShortcuts()}),
            section("sync", c::Icon::Refresh, texts.translate("settings.sync"), {sync_.render()}),
            section("legal", c::Icon::Info, texts.translate("settings.legal"), {renderLegal()}),
            section("about", c::Icon::Info, texts.translate("settings.about"), {renderAbout()}),
            section("danger", c::Icon::AlertTriangle, texts.translate("settings.dangerZone"),
                    {danger_.render()}, std::nullopt, true)});
}

// The highlighted button follows the stored preference, which can differ from the language the
// interface is using when no choice has been stored. The codes listed here must also be accepted
// in handleEvent, or their button would do nothing.
Node SettingsScreen::renderLanguage() const {
  const auto& texts = context_.common.texts;
  Node buttons = h("div", {{"class", "settings-choices"},
                           {"role", "group"},
                           {"aria-label", texts.translate("settings.language")}});
  for (const char* language : {"en", "es", "it"}) {
    const bool current = services_.preferences.language() == language;
    Node choice =
        c::button({.label = texts.translate(std::string("languages.") + language),
                   .action = c::Action{kLanguage, {{"language", language}}},
                   .variant = current ? c::ButtonVariant::Primary : c::ButtonVariant::Outline,
                   .size = c::ButtonSize::Small,
                   .id = std::string("settings-language-") + language});
    // The pressed state is given to assistive technology too, as the variant shows it by looks
    // alone.
    choice.set("aria-pressed", current ? "true" : "false");
    buttons.append(std::move(choice));
  }
  return buttons;
}

Node SettingsScreen::renderAppearance() const {
  const auto& texts = context_.common.texts;
  Node group = h("div", {{"class", "settings-choices"},
                         {"role", "radiogroup"},
                         {"aria-label", texts.translate("settings.theme.title")}});
  for (const auto& choice : kThemes) {
    const bool current = services_.preferences.theme() == choice.theme;
    // One name serves as text key, action argument and element id; handleEvent turns it back into
    // a Theme by comparing themeName() over the same table.
    const std::string name = themeName(choice.theme);
    Node option =
        c::button({.label = texts.translate("settings.theme." + name),
                   .action = c::Action{kTheme, {{"theme", name}}},
                   .variant = current ? c::ButtonVariant::Primary : c::ButtonVariant::Outline,
                   .size = c::ButtonSize::Small,
                   .icon = choice.icon,
                   .id = "settings-theme-" + name});
    // The buttons take the radio role to fit the radiogroup around them, so the state is carried
    // by aria-checked, not by aria-pressed as for the languages.
    option.set("role", "radio");
    option.set("aria-checked", current ? "true" : "false");
    group.append(std::move(option));
  }
  return h(
      "div", {},
      {h("p", {{"class", "settings-muted"}}, {text(texts.translate("settings.theme.description"))}),
       std::move(group)});
}

Node SettingsScreen::renderShortcuts() const {
  Node list = h("ul", {{"class", "settings-shortcuts"}});
  for (const auto& line : shortcutLines(context_.common.texts, services_.platform))
    list.append(h("li", {{"class", "settings-shortcut"}},
                  {h("span", {}, {text(line.description)}),
                   h("span", {{"class", "settings-shortcut__keys"}},
                     {h("kbd", {}, {text(line.modifier)}), h("kbd", {}, {text(line.key)})})}));
  return list;
}

Node SettingsScreen::renderLegal() const {
  const auto& texts = context_.common.texts;
  const auto link = [&](s::LegalPage page, const char* key, const char* name) {
    // The same address goes into href and into the action's argument. handleEvent builds it again
    // from the same site and language and opens the link only on an exact match, so both places
    // must keep the same inputs.
    const std::string address =
        s::legalPageAddress(services_.companionSite, texts.language(), page);
    Node anchor = h("a",
                    {{"href", address},
                     {"class", "settings-link"},
                     {"id", std::string("settings-legal-") + name}},
                    {text(texts.translate(key))});
    c::bindAction(anchor, protocol::kOnClick, c::Action{kLegal, {{"url", address}}});
    return anchor;
  };
  return h("div", {{"class", "settings-links"}},
           {link(s::LegalPage::Privacy, "settings.privacyPolicy", "privacy"),
            link(s::LegalPage::Terms, "settings.termsOfService", "terms")});
}

Node SettingsScreen::renderAbout() const {
  const auto& texts = context_.common.texts;
  return h("div", {},
           {h("p", {}, {text(texts.translate("settings.appTagline"))}),
            h("p", {{"class", "settings-muted"}, {"data-testid", "settings-version"}},
              {text(texts.translate("settings.version") + " " + services_.version)})});
}

// Returns true when the event was claimed, even if its argument was refused. A section that claims
// it ends the search, and this method then asks for no redraw of its own.
bool SettingsScreen::handleEvent(const UiEvent& event) {
  if (profile_.handleEvent(event) || password_.handleEvent(event) ||
      notifications_.handleEvent(event) || sync_.handleEvent(event) || danger_.handleEvent(event))
    return true;
  const auto arg = [&event](const char* name) {
    // value() throws on JSON that is not an object, hence the test. A missing argument reads as
    // empty, which matches no language, theme or legal address and so changes nothing.
    return event.args.is_object() ? event.args.value(name, std::string()) : std::string();
  };
  if (event.action == kLanguage) {
    const auto language = arg("language");
    // The argument comes with the event, so it is compared with the offered codes before it is
    // stored; "de" would be ignored.
    if (language == "en" || language == "es" || language == "it")
      services_.preferences.setLanguage(language);
  } else if (event.action == kTheme) {
    const auto theme = arg("theme");
    for (const auto& choice : kThemes)
      if (theme == themeName(choice.theme))
        services_.preferences.setTheme(choice.theme);
  } else if (event.action == kLegal) {
    // Only the two addresses this screen drew leave the application. The pages
    // are in the interface's language, which need not be a stored choice.
    const auto url = arg("url");
    const auto& language = context_.common.texts.language();
    if (url == s::legalPageAddress(services_.companionSite, language, s::LegalPage::Privacy) ||
        url == s::legalPageAddress(services_.companionSite, language, s::LegalPage::Terms))
      context_.windows.openExternalLink(url);
  } else {
    // Not one of this screen's actions: the caller is told so, and no redraw is asked for.
    return false;
  }
  context_.common.invalidate();
  return true;
}

}  // namespace kovra::ui::screens
