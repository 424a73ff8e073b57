// The desktop's own facilities: notifications (libnotify), opening addresses
// with the default handler (GIO) and the standard dialogs (GTK).

#include <libnotify/notify.h>

#include <memory>
#include <string>

#include "base/glib/glib_ptr.h"
#include "native/platform/gtk_window_shell_impl.h"
#include "native/platform/notifier_text.h"

namespace kovra::native::platform {
namespace {

// The focused window of this application, or null when none has focus; dialogs then open without a
// parent. The list returned by GTK is the caller's to free, but the windows in it are not, so the
// list pointer gets no element deleter.
GtkWindow* activeWindow() {
  const glib::GListPtr toplevels(gtk_window_list_toplevels());
  GtkWindow* active = nullptr;
  for (GList* item = toplevels.get(); item; item = item->next) {
    if (gtk_window_is_active(GTK_WINDOW(item->data)))
      active = GTK_WINDOW(item->data);
  }
  return active;
}

// Info leaves the switch and meets the final return, which also catches a value outside the enum.
// With no default case, the compiler can point out a kind added later.
GtkMessageType messageType(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// Carries the callback through the void pointer of a GTK signal; the signal handler takes it back
// and frees it.
template <class Done>
struct DialogState {
  Done done;
};

// A file chooser kept alive until it answers.
struct FileDialogState {
  // A native chooser is not a widget and GTK does not keep it alive for the caller, so this
  // reference has to last until the response.
  glib::GObjectPtr<GtkFileChooserNative> dialog;
  std::function<void(std::optional<std::vector<std::string>>)> done;
};

// Takes the state back into a unique_ptr, so it is freed on return. Cancel and closing the dialog
// by its frame both give false, as their responses are neither OK nor YES.
void messageAnswered(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogState<std::function<void(bool)>>> state(
      static_cast<DialogState<std::function<void(bool)>>*>(data));
  // Destroyed before the callback runs, so a callback that opens another dialog does not stack it
  // on this one.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  state->done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

using PathsDone = std::function<void(std::optional<std::vector<std::string>>)>;

void fileChosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
  // Stays empty unless the user accepts, so the callback can tell a cancel from a list of paths.
  std::optional<std::vector<std::string>> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    paths.emplace();
    // The list and its strings are both owned here; the paths are copied out before the list frees
    // them.
    const glib::GSListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)), {g_free});
    for (GSList* item = files.get(); item; item = item->next)
      paths->emplace_back(static_cast<const char*>(item->data));
  }
  state->done(std::move(paths));
}

// Whether the running notification server reads bodies as markup.
bool notifierReadsBodyMarkup() {
  const glib::GListPtr capabilities(notify_get_server_caps(), {g_free});
  bool markup = false;
  for (GList* item = capabilities.get(); item; item = item->next) {
    if (std::string_view(static_cast<const char*>(item->data)) == "body-markup")
      markup = true;
  }
  return markup;
}

}  // namespace

void GtkWindowShell::showNotification(const std::string& title, const std::string& body) {
  // The library is started on the first notification. The flag is set only after that succeeds, so
  // a failed start is tried again next time.
  if (!impl_->notificationsReady) {
    if (!notify_init(impl_->applicationId.c_str()))
      throw PlatformError("the notification service is not available");
    impl_->notificationsReady = true;
  }
  // The server is asked on each call, so the text suits whichever server is running now.
  const NotifierText text = notifierText(title, body, notifierReadsBodyMarkup());
  auto notification = glib::GObjectPtr<NotifyNotification>::adopt(
      notify_notification_new(text.summary.c_str(), text.body.c_str(), nullptr));
  glib::ErrorOut error;
  if (!notify_notification_show(notification.get(), error.out()))
    throw PlatformError("the notification could not be shown: " + error.message());
}

void GtkWindowShell::openUri(const std::string& uri) {
  glib::ErrorOut error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
    throw PlatformError("cannot open " + uri + ": " + error.message());
}

void GtkWindowShell::showMessageDialog(const MessageDialogOptions& options,
                                       std::function<void(bool)> done) {
  // An empty cancel label makes this a plain notice with one button.
  const bool asks = !options.cancelLabel.empty();
  // The message goes in as an argument to %s; passed as the format itself, a text with a percent
  // sign would be misread.
  GtkWidget* dialog =
      gtk_message_dialog_new(activeWindow(), GTK_DIALOG_MODAL, messageType(options.kind),
                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  if (asks)
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancelLabel.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog),
                        options.okLabel.empty() ? "OK" : options.okLabel.c_str(), GTK_RESPONSE_OK);
  auto state = std::make_unique<DialogState<std::function<void(bool)>>>(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(messageAnswered), state.release());
  // Returns without waiting; the answer reaches done later, from the main loop.
  gtk_widget_show(dialog);
}

void GtkWindowShell::showFileDialog(const FileDialogOptions& options, PathsDone done) {
  // Save takes precedence over directory when both are asked for.
  const bool saving = options.mode == FileDialogOptions::Mode::Save;
  GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto state = std::make_unique<FileDialogState>();
  state->dialog = glib::GObjectPtr<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(options.title.c_str(), activeWindow(), action, nullptr, nullptr));
  state->done = std::move(done);
  GtkFileChooserNative* dialog = state->dialog.get();
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // A save names one target, so multiple is ignored there.
  gtk_file_chooser_set_select_multiple(chooser, !saving && options.multiple);
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.defaultPath.empty()) {
      // Only the last part is offered: /tmp/plans/week.pdf suggests week.pdf, and the folder part
      // is not used.
      const std::string name =
          glib::GCharPtr(g_path_get_basename(options.defaultPath.c_str())).get();
      gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* fileFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(fileFilter, filter.name.c_str());
    // Patterns add up: pdf and png give *.pdf and *.png, and a file matching either is shown.
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(fileFilter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(chooser, fileFilter);
  }
  // Modal: a second press of the button that opened it cannot open another.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // GTK hands the state back in fileChosen, which frees it with the dialog.
  g_signal_connect(dialog, "response", G_CALLBACK(fileChosen), state.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace kovra::native::platform
