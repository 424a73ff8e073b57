/*
 * Turns a view's state into messages for one page, and the page's commands into calls on that
 * view. A command enters through handlePageMessage, and most that change something end in
 * invalidate, which posts renderNow to the scheduler. renderNow draws the whole tree, compares it
 * with what the page was last sent and posts the difference. Other messages leave at once through
 * send, except focus and scroll requests, which wait in afterRender_ until the patch has gone. A
 * current scheduler must exist before construction, since the constructor queues the first render.
 */
#include "ui/view/interface.h"

#include <glib.h>

#include <memory>
#include <utility>

#include "base/async/scheduler.h"
#include "base/glib/glib_ptr.h"
#include "base/log/log.h"
#include "native/bridge/bridge_error.h"
#include "ui/view/html.h"
#include "ui/view/page_commands.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui {

using json = native::bridge::Json;

json regionPatch(const RegionHtml& region) {
  if (!region.keyed)
    return {{"id", region.id}, {"html", region.html}};
  // An explicit object, so a list that was only reordered or shortened sends empty children rather
  // than null.
  json changed = json::object();
  for (const auto& [id, html] : region.keyed->changed)
    changed[id] = html;
  return {{"id", region.id},
          {"prefix", region.keyed->prefix},
          {"order", region.keyed->order},
          {"children", std::move(changed)}};
}

namespace {

// A path of the application's own pages. Two leading slashes, or a slash and
// a backslash, are read by browsers as another host.
bool isApplicationPath(std::string_view path) {
  return path.starts_with('/') && !path.starts_with("//") && !path.starts_with("/\\");
}

}  // namespace

Interface::Interface(std::unique_ptr<native::NativeFacade> native, native::LocalStorage& storage,
                     std::unique_ptr<PageChannel> page, PageEnvironment environment,
                     const ViewFactory& makeView)
    : native_(std::move(native)),
      storage_(storage),
      page_(std::move(page)),
      environment_(std::move(environment)) {
  // Made in the body, once the other members are ready, because the factory receives this object
  // and may already read the environment or send. view_ is still null until the factory returns.
  view_ = makeView(*this);
  invalidate();
}

Interface::~Interface() {
  *alive_ = false;
  // Nobody will answer these any more.
  for (auto& [request, promise] : pendingResults_)
    promise.resolve(false);
}

void Interface::invalidate() {
  if (renderQueued_)
    return;
  renderQueued_ = true;
  // The closure holds its own reference to the flag, so it can check it after the interface is
  // destroyed, before touching any member.
  async::currentScheduler().post([this, alive = alive_] {
    if (!*alive)
      return;
    // Cleared before rendering, so an invalidate() made during the render queues another one
    // instead of being swallowed.
    renderQueued_ = false;
    renderNow();
  });
}

// A direct call leaves renderQueued_ alone: a render already queued still runs later and, if
// nothing changed since, sends no patch.
std::vector<RegionHtml> Interface::renderNow() {
  Node root = h("div", {{"id", std::string(protocol::kRootRegion)}, {"class", "kovra-root"}});
  root.append(view_->render());
  // With the root as a region too, markup outside the inner regions also has a patch to travel in.
  root.asRegion();
  // Has to come before the exchange below, which moves root away.
  std::vector<RegionHtml> changed = sentRegions_.changedSince(renderRegions(root));
  std::optional<Node> previous = std::exchange(lastTree_, std::move(root));
  ++renderCount_;
  if (!changed.empty()) {
    json regions = json::array();
    for (const auto& region : changed)
      regions.push_back(regionPatch(region));
    send({{"type", protocol::kPatch}, {"regions", std::move(regions)}});
  }
  // Emptied before sending and sent even without a patch, so a focus on an element already on the
  // page still arrives.
  for (auto& message : std::exchange(afterRender_, {}))
    send(std::move(message));
  // A long list's old tree takes a while to free; the page need not wait for it.
  if (previous)
    async::currentScheduler().post([old = std::make_shared<Node>(std::move(*previous))] {});
  return changed;
}

json Interface::handlePageMessage(std::string_view command, const json& args) {
  if (command == protocol::kEvent) {
    UiEvent event = parseUiEvent(args);
    // The region memory learns what the field now holds before the render caused by this event is
    // compared with it.
    if (event.targetId && event.value)
      sentRegions_.fieldTyped(*event.targetId, *event.value);
    view_->handleEvent(event);
    invalidate();
    return nullptr;
  }
  if (command == protocol::kNavigate) {
    const auto target = readNavigate(args);
    if (!target || !isApplicationPath(target->path))
      throw native::bridge::BridgeError("navigate needs an application path");
    // A push goes through navigate, which also tells the page to change its address. On a pop the
    // address has already changed, so only the view has to follow: going from "/clients" back to
    // "/" sends no history message unless the view holds the move.
    if (!target->pop) {
      navigate(target->path, HistoryMode::Push);
    } else if (holdsLeaving(target->path, HistoryMode::Push)) {
      // The page's address has moved already: it goes back to what is shown.
      send({{"type", protocol::kHistory}, {"mode", "push"}, {"path", environment_.path}});
    } else {
      routeTo(target->path);
    }
    return nullptr;
  }
  if (command == protocol::kEnvironment) {
    const EnvironmentCommand changed = readEnvironment(args);
    // A field the page left out keeps its earlier value.
    if (changed.online)
      environment_.online = *changed.online;
    if (changed.dark)
      environment_.systemPrefersDark = *changed.dark;
    if (changed.visible)
      environment_.visible = *changed.visible;
    view_->environmentChanged();
    invalidate();
    return nullptr;
  }
  if (command == protocol::kRendered) {
    // The flag is set even when no callback is installed, so only the first report can ever
    // trigger one.
    if (!std::exchange(painted_, true) && firstPaint_)
      firstPaint_();
    return nullptr;
  }
  if (command == protocol::kResult) {
    const ResultCommand result = readResult(args);
    auto found = pendingResults_.find(result.request);
    if (found != pendingResults_.end()) {
      // Taken out of the map before resolving, so code that resumes from the promise finds the
      // request already gone. An unknown or repeated request number is ignored.
      async::Promise<bool> promise = found->second;
      pendingResults_.erase(found);
      promise.resolve(result.ok);
    }
    return nullptr;
  }
  if (command == protocol::kResync) {
    sentRegions_.forget(readResyncRegions(args));
    invalidate();
    return nullptr;
  }
  throw native::bridge::BridgeError("unknown interface command " + std::string(command));
}

void Interface::routeTo(std::string path) {
  if (path == environment_.path)
    return;
  // Stored before the view is told, so route() already gives the new path inside routeChanged.
  environment_.path = std::move(path);
  view_->routeChanged(environment_.path);
  invalidate();
}

bool Interface::holdsLeaving(const std::string& path, HistoryMode mode) {
  if (path == environment_.path)
    return false;
  // The continuation runs navigate again, which asks the view again: the view must stop holding
  // before it calls it, and must not call it once this interface is gone.
  return view_->holdsLeaving(path, [this, path, mode] { navigate(path, mode); });
}

void Interface::navigate(const std::string& path, HistoryMode mode) {
  // Paths come from data-args the page hands back; anything else stays put.
  if (!isApplicationPath(path) || holdsLeaving(path, mode))
    return;
  // Sent before routeTo, so the address changes ahead of anything the view sends from
  // routeChanged. Navigating to the path already shown still sends this, but leaves the view
  // alone.
  send({{"type", protocol::kHistory},
        {"mode", mode == HistoryMode::Push ? "push" : "replace"},
        {"path", path}});
  routeTo(path);
}

void Interface::back() {
  // The page goes back and reports the resulting path as a "pop".
  send({{"type", protocol::kHistory}, {"mode", "back"}});
}

void Interface::setNavigationHook(bool installed) {
  hookInstalled_ = installed;
  send({{"type", protocol::kNavigationHook}, {"installed", installed}});
}

void Interface::applyDocumentTheme(bool dark) {
  send({{"type", protocol::kTheme}, {"dark", dark}});
}

// The element may be one the change being handled adds: the page hears of
// it after the render that draws it.
void Interface::focus(const std::string& elementId) {
  afterRender_.push_back({{"type", protocol::kFocus}, {"id", elementId}});
  invalidate();
}

void Interface::scrollIntoView(const std::string& elementId) {
  afterRender_.push_back({{"type", protocol::kScrollIntoView}, {"id", elementId}});
  invalidate();
}

async::Task<bool> Interface::copyToClipboard(std::string text) {
  const std::int64_t request = nextRequest_++;
  async::Promise<bool> copied;
  pendingResults_.emplace(request, copied);
  send({{"type", protocol::kClipboard}, {"request", request}, {"text", std::move(text)}});
  co_return co_await copied;
}

void Interface::download(const std::string& fileName, const std::string& mimeType,
                         std::string_view bytes) {
  // JSON strings carry text, not arbitrary bytes, hence base64: the three bytes "abc" become
  // "YWJj". GLib allocates the result, and the pointer frees it after the message has copied it.
  glib::GCharPtr encoded(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  send({{"type", protocol::kDownload},
        {"name", fileName},
        {"mime", mimeType},
        {"base64", std::string(encoded.get())}});
}

void Interface::print(const Node& sheet) {
  send({{"type", protocol::kPrint}, {"html", renderHtml(sheet)}});
}

void Interface::setLeavePrompt(bool enabled) {
  send({{"type", protocol::kLeavePrompt}, {"enabled", enabled}});
}

void Interface::openBlank(const std::string& url) {
  send({{"type", protocol::kOpenBlank}, {"url", url}});
}

void Interface::send(json message) {
  page_->send(message);
}

}  // namespace kovra::ui
