/*
 * Shows the current route with buttons that lead to other routes. A click carries the "navigate"
 * action and a JSON path from render() out to the page and back into handleEvent(), which hands
 * the path to the window. The constructor applies the stored theme and turns the navigation hook
 * on; beyond the window reference the view holds no state, so each render reads the route afresh.
 */
#include "ui/view/route_view.h"

#include "native/identity.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui {
namespace {

// The path travels as a serialised object, {"path":"/clients"} for Clients, which is the shape
// handleEvent() tests for.
Node routeLink(const std::string& id, const std::string& label, const std::string& path) {
  return h("button",
           {{"id", id},
            {"type", "button"},
            {"class", "button"},
            {std::string(protocol::kOnClick), "navigate"},
            {std::string(protocol::kArgs), native::bridge::Json{{"path", path}}.dump()}},
           {text(label)});
}

// The stored theme decides the document's marker; dark unless "light" is stored.
bool storedThemeIsDark(native::LocalStorage& storage, const PageEnvironment& environment) {
  const auto theme = storage.getItem("vantelo-theme");
  if (theme == "light")
    return false;
  if (theme == "system")
    return environment.systemPrefersDark.value_or(true);
  // The older key counts only while the newer one is absent: a stored "dark" skips it and reaches
  // the final return, while no theme plus an older "false" gives light.
  if (!theme) {
    if (const auto legacy = storage.getItem("vantelo-dark-mode"))
      return *legacy == "true";
  }
  return true;
}

}  // namespace

RouteView::RouteView(Interface& window) : window_(window) {
  window_.applyDocumentTheme(storedThemeIsDark(window_.storage(), window_.environment()));
  window_.setNavigationHook(true);
}

Node RouteView::render() {
  return h(
      "main", {{"id", "route-view"}, {"class", "route-view"}},
      {
          h("div", {{"class", "route-view__product"}}, {text(std::string(native::kProductName))}),
          h("div", {{"id", "route-path"}, {"class", "route-view__path"}}, {text(window_.route())}),
          h("nav", {{"class", "route-view__links"}},
            {
                routeLink("link-dashboard", "Dashboard", "/"),
                routeLink("link-clients", "Clients", "/clients"),
                routeLink("link-new-routine", "New Routine", "/routines/new"),
            }),
      });
}

void RouteView::handleEvent(const UiEvent& event) {
  if (event.action == "navigate" && event.args.is_object() && event.args.contains("path") &&
      event.args["path"].is_string()) {
    window_.navigate(event.args["path"].get<std::string>());
  }
}

}  // namespace kovra::ui
