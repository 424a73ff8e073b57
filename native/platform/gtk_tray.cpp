// The tray on ayatana-appindicator. The indicator draws the icon from a PNG
// file, so the configured pixels are written once to a private directory.
// The status-notifier protocol reports no clicks on the icon itself, so only
// the menu reaches the application here.

#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/glib/glib_ptr.h"
#include "native/platform/gtk_window_shell_impl.h"

namespace kovra::native::platform {

// What has to stay alive while the tray is shown. Each id has its own allocation, because a menu
// item keeps a pointer to it and the vector may move its elements as it grows. The destructor
// deletes the icon directory and ignores a failure to do so.
struct GtkWindowShell::Impl::Tray {
  TrayOptions options;
  glib::GObjectPtr<AppIndicator> indicator;
  GtkWidget* menu = nullptr;
  std::vector<std::unique_ptr<std::string>> itemIds;
  std::filesystem::path iconDirectory;

  ~Tray() {
    std::error_code ignored;
    if (!iconDirectory.empty())
      std::filesystem::remove_all(iconDirectory, ignored);
  }
};

// Defined here, where the tray's type is complete.
GtkWindowShell::Impl::Impl() = default;
GtkWindowShell::Impl::~Impl() = default;

namespace {

struct MenuActivation {
  GtkWindowShell::Impl* shell;
  const std::string* id;
};

// Checks the pixels, writes them as a PNG into a new directory and returns that directory, which
// the caller then has to delete.
std::filesystem::path writeIconPng(const RgbaImage& icon) {
  // Four bytes per pixel with no padding between rows: an icon of 32 by 32 needs exactly 4096
  // bytes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pixels.size() != static_cast<std::size_t>(icon.width * icon.height * 4)) {
    throw PlatformError("the tray icon has no valid pixels");
  }
  // g_mkdtemp replaces the six X characters in place, so the real path can be read from this
  // buffer only after the call.
  std::string pattern =
      (std::filesystem::path(g_get_user_runtime_dir()) / "kovra-tray-XXXXXX").string();
  if (!g_mkdtemp(pattern.data()))
    throw PlatformError("cannot create the tray icon directory");
  const std::filesystem::path directory(pattern);
  // The pixbuf borrows the pixels without copying them, so icon has to outlive it.
  auto pixbuf = glib::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                               icon.height, icon.width * 4, nullptr, nullptr));
  glib::ErrorOut error;
  const std::string file = (directory / "kovra-tray.png").string();
  if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", error.out(), nullptr))
    throw PlatformError("cannot write the tray icon: " + error.message());
  return directory;
}

// Looks the tray up through the shell at the time of the click, so an activation without a tray or
// a handler does nothing.
void menuItemActivated(GtkMenuItem*, gpointer data) {
  auto* chosen = static_cast<MenuActivation*>(data);
  if (chosen->shell->tray && chosen->shell->tray->options.onMenuItem)
    chosen->shell->tray->options.onMenuItem(*chosen->id);
}

// Runs when GTK drops the closure. The id is left alone, as the tray owns it.
void freeActivation(gpointer data, GClosure*) {
  std::unique_ptr<MenuActivation> owned(static_cast<MenuActivation*>(data));
}

}  // namespace

// Builds the whole tray in a local and hands it to the shell as the last step. A throw on the way
// leaves impl_->tray empty, so the call can be repeated.
void GtkWindowShell::createTray(TrayOptions options) {
  if (impl_->tray)
    throw PlatformError("the tray exists already");
  auto tray = std::make_unique<Impl::Tray>();
  tray->options = std::move(options);
  tray->iconDirectory = writeIconPng(tray->options.icon);

  tray->menu = gtk_menu_new();
  for (const auto& item : tray->options.menu) {
    GtkWidget* menuItem = gtk_menu_item_new_with_label(item.label.c_str());
    if (!menuItem)
      throw PlatformError("cannot create the menu item " + item.id);
    tray->itemIds.push_back(std::make_unique<std::string>(item.id));
    auto activation = std::make_unique<MenuActivation>(impl_.get(), tray->itemIds.back().get());
    // GTK owns the activation from here and frees it through freeActivation.
    g_signal_connect_data(menuItem, "activate", G_CALLBACK(menuItemActivated), activation.release(),
                          freeActivation, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), menuItem);
  }
  gtk_widget_show_all(tray->menu);

  const std::string directory = tray->iconDirectory.string();
  // The second argument is the icon's name without its extension; it has to match the file that
  // writeIconPng put into this directory.
  tray->indicator = glib::GObjectPtr<AppIndicator>::adopt(
      app_indicator_new_with_path(impl_->applicationId.c_str(), "kovra-tray",
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, directory.c_str()));
  if (!tray->indicator)
    throw PlatformError("cannot create the tray icon");
  app_indicator_set_menu(tray->indicator.get(), GTK_MENU(tray->menu));
  // A new indicator is passive and stays hidden until it is made active, so this comes after the
  // menu is set.
  app_indicator_set_status(tray->indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  impl_->tray = std::move(tray);
}

}  // namespace kovra::native::platform
