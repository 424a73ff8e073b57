/*
 * Turns the page's dialog commands into shell dialogs and the user's answers back into JSON. The
 * helpers read the arguments into platform options, message and choose show the dialog and suspend
 * until its callback resolves a promise, and the command handlers shape the reply. A message
 * dialog answers with a boolean; the file dialogs answer with a path, a list of paths, or null
 * when nothing was chosen.
 */
#include "native/services/dialog/dialog_service.h"

#include "base/async/promise.h"
#include "native/bridge/bridge_error.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

namespace {

// An absent or unrecognised kind falls back to Info, so a misspelt "warning" shows as a plain
// message instead of failing the call.
platform::MessageKind messageKind(const Json& args) {
  const std::string kind = bridge::optionalString(args, "kind").value_or("info");
  if (kind == "warning")
    return platform::MessageKind::Warning;
  if (kind == "error")
    return platform::MessageKind::Error;
  return platform::MessageKind::Info;
}

// Reads filters leniently: a missing or non-array list gives no filters, and extensions that are
// not strings are skipped. {"name":"Images","extensions":["png",3]} becomes Images with just png.
std::vector<platform::FileFilter> filters(const Json& args) {
  std::vector<platform::FileFilter> result;
  if (!args.contains("filters") || !args["filters"].is_array())
    return result;
  for (const Json& filter : args["filters"]) {
    platform::FileFilter parsed{.name = bridge::optionalString(filter, "name").value_or(""),
                                .extensions = {}};
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const Json& extension : filter["extensions"]) {
        if (extension.is_string())
          parsed.extensions.push_back(extension.get<std::string>());
      }
    }
    result.push_back(std::move(parsed));
  }
  return result;
}

platform::FileDialogOptions fileOptions(const Json& args, platform::FileDialogOptions::Mode mode) {
  return platform::FileDialogOptions{
      .mode = mode,
      .title = bridge::optionalString(args, "title").value_or(""),
      .defaultPath = bridge::optionalString(args, "defaultPath").value_or(""),
      .filters = filters(args),
      .multiple = args.value("multiple", false),
      .directory = args.value("directory", false),
  };
}

}  // namespace

async::Task<bool> DialogService::message(platform::MessageDialogOptions options) {
  // The callback holds a copy of this promise. Resolving the copy completes the one awaited below,
  // so copies have to share one state.
  async::Promise<bool> answered;
  context().shell.showMessageDialog(
      options, [answered](bool confirmed) mutable { answered.resolve(confirmed); });
  co_return co_await answered;
}

async::Task<std::optional<std::vector<std::string>>> DialogService::choose(
    platform::FileDialogOptions options) {
  async::Promise<std::optional<std::vector<std::string>>> answered;
  context().shell.showFileDialog(options,
                                 [answered](std::optional<std::vector<std::string>> paths) mutable {
                                   answered.resolve(std::move(paths));
                                 });
  co_return co_await answered;
}

void DialogService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("dialog", "message"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 platform::MessageDialogOptions options{
                     .title = bridge::optionalString(args, "title").value_or(""),
                     .message = bridge::requireString(args, "message"),
                     .kind = messageKind(args),
                     .okLabel = bridge::optionalString(args, "okLabel").value_or(""),
                     .cancelLabel = bridge::optionalString(args, "cancelLabel").value_or(""),
                 };
                 co_return Json(co_await message(std::move(options)));
               });
  commands.add(bridge::commandName("dialog", "open"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 auto options = fileOptions(args, platform::FileDialogOptions::Mode::Open);
                 // Read before options is moved into choose.
                 const bool multiple = options.multiple;
                 auto paths = co_await choose(std::move(options));
                 // Cancelling and an empty list both answer null; the second test also keeps
                 // front() below from reading an empty vector.
                 if (!paths || paths->empty())
                   co_return Json(nullptr);
                 // The reply's shape follows the request, not the count: one file chosen with
                 // multiple set gives ["/a.txt"], without it "/a.txt".
                 co_return multiple ? Json(*paths) : Json(paths->front());
               });
  commands.add(
      bridge::commandName("dialog", "save"), [this](CallContext, Json args) -> async::Task<Json> {
        auto paths = co_await choose(fileOptions(args, platform::FileDialogOptions::Mode::Save));
        if (!paths || paths->empty())
          co_return Json(nullptr);
        // A save has one target, so further paths are ignored even if the page set multiple.
        co_return Json(paths->front());
      });
}

}  // namespace kovra::native::services
