// The save dialog and the error box over the main window. Both run GTK's nested loop, which
// keeps delivering the main window's draw signals, so it stays painted meanwhile.
#include "ports/linux/linux_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "ports/linux/linux_theme.h"
#include "ports/linux/linux_wayland_present.h"
#include "ports/linux/linux_window.h"

namespace {

// The file chooser, either GTK's own dialog, which we can size, or the portal's.
struct Chooser {
  GtkWidget* dialog = nullptr;  // ours, when no portal is in use
  GtkFileChooserNative* native = nullptr;
  GtkFileChooser* chooser() const {
    return dialog != nullptr ? GTK_FILE_CHOOSER(dialog) : GTK_FILE_CHOOSER(native);
  }
};

struct LinuxDialogs {
  // The dialog running now, so a close asked for meanwhile can end it first: destroying the
  // main window under a running dialog would take the dialog with it in the middle of its run.
  int depth = 0;                     // dialogs running, one inside another
  bool close_pending = false;        // the main window closes once they have all returned
  const Chooser* chooser = nullptr;  // the file chooser, while it runs
  GtkDialog* box = nullptr;          // the replace question or the error box, while it runs
  // The last chooser, until it is dropped (see ReleaseChooserLater).
  Chooser lingering_chooser;
  guint lingering_source = 0;
};

LinuxDialogs dialogs;

// Runs a message dialog as a modal one, unless a close is already waiting.
gint RunBox(GtkDialog* dialog) {
  if (dialogs.close_pending) return GTK_RESPONSE_CANCEL;
  GtkDialog* outer = dialogs.box;
  dialogs.box = dialog;
  ++dialogs.depth;
  const gint response = gtk_dialog_run(dialog);
  dialogs.box = outer;
  --dialogs.depth;
  return response;
}

void CloseIfPending() {
  if (dialogs.depth == 0 && dialogs.close_pending) {
    dialogs.close_pending = false;
    CloseMainWindow();
  }
}

void SetFilters(GtkFileChooser* chooser, const SaveDialogSettings& settings) {
  GSList* old = gtk_file_chooser_list_filters(chooser);
  for (GSList* f = old; f != nullptr; f = f->next)
    gtk_file_chooser_remove_filter(chooser, GTK_FILE_FILTER(f->data));
  g_slist_free(old);
  for (int i = 0; i < settings.filter_count; ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, settings.filters[i].description);
    // "*.*" means every file where the list comes from; to GTK it would mean names with a dot.
    const std::string pattern = settings.filters[i].pattern;
    gtk_file_filter_add_pattern(filter, pattern == "*.*" ? "*" : pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    if (i == settings.filter_index) gtk_file_chooser_set_filter(chooser, filter);
  }
}

void OfferPath(GtkFileChooser* chooser, const std::filesystem::path& path) {
  if (path.empty()) return;
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path())
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  gchar* name = g_filename_display_basename(path.c_str());
  gtk_file_chooser_set_current_name(chooser, name);
  g_free(name);
}

// GTK's own question would ask about the name as typed, before ".wav" is added; this asks about
// the file that would really be replaced.
bool AgreeToReplace(const std::filesystem::path& path, const char* title) {
  gchar* name = g_filename_display_basename(path.c_str());
  gchar* folder = g_filename_display_name(path.parent_path().c_str());
  GtkWidget* dialog = gtk_message_dialog_new(
      MainGtkWindow(),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "A file named \xE2\x80\x9C%s\xE2\x80\x9D already exists. Do you want to replace it?", name);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "The file already exists in \xE2\x80\x9C%s\xE2\x80\x9D. "
                                           "Replacing it will overwrite its contents.",
                                           folder);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const bool agreed = RunBox(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(dialog);
  g_free(folder);
  g_free(name);
  return agreed;
}

// GTK shows the portal's chooser only inside a sandbox or when asked to; everywhere else it
// makes its own GtkFileChooserDialog, which then only we can keep to the screen.
bool PortalChooses() {
  return g_strcmp0(g_getenv("GTK_USE_PORTAL"), "1") == 0 ||
         g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || g_getenv("SNAP") != nullptr;
}

// The work area of the monitor the main window is on, in GTK's logical pixels (a window's).
GdkRectangle MainWindowWorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  GtkWindow* main = MainGtkWindow();
  GdkWindow* gdk_window = main != nullptr ? gtk_widget_get_window(GTK_WIDGET(main)) : nullptr;
  if (gdk_window != nullptr) monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area = {0, 0, 0, 0};
  if (monitor == nullptr) return area;
  gdk_monitor_get_workarea(monitor, &area);
  const int divisor = WaylandMonitorPixelsPerPoint(monitor);
  return {area.x / divisor, area.y / divisor, area.width / divisor, area.height / divisor};
}

// The chooser opens at the size it last had, or at one made from the font, either of which can
// be larger than this screen (twice as large at scale 2). A maximum size in the geometry hints
// holds against every later resize GTK makes of it; a tenth of the work area is left for a
// window manager's frame.
void LimitChooserSize(GtkWidget* dialog) {
  const GdkRectangle area = MainWindowWorkArea();
  if (area.width <= 0 || area.height <= 0) return;
  GdkGeometry hints = {};
  hints.max_width = area.width * 9 / 10;
  hints.max_height = area.height * 9 / 10;
  gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &hints, GDK_HINT_MAX_SIZE);
}

// Centred over the main window, as a dialog is, but pulled back onto the monitor it is on.
void PlaceChooser(GtkWidget* dialog, gpointer) {
  const GdkRectangle area = MainWindowWorkArea();
  GtkWindow* main = MainGtkWindow();
  if (area.width <= 0 || area.height <= 0 || main == nullptr) return;
  GtkWindow* window = GTK_WINDOW(dialog);
  int width = 0, height = 0, main_x = 0, main_y = 0, main_width = 0, main_height = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(main, &main_x, &main_y);
  gtk_window_get_size(main, &main_width, &main_height);
  const int x = std::clamp(main_x + (main_width - width) / 2, area.x,
                           std::max(area.x, area.x + area.width - width));
  const int y = std::clamp(main_y + (main_height - height) / 2, area.y,
                           std::max(area.y, area.y + area.height - height));
  gtk_window_move(window, x, y);
}

Chooser MakeChooser(const char* title) {
  Chooser made;
  if (PortalChooses()) {
    made.native = gtk_file_chooser_native_new(title, MainGtkWindow(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                              "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(made.native), TRUE);
    return made;
  }
  // Buttons at the foot rather than in a header bar, which cannot be made narrower than its
  // name field and the two buttons beside it: at scale 2 that is wider than a 1280-pixel screen.
  made.dialog = GTK_WIDGET(
      g_object_new(GTK_TYPE_FILE_CHOOSER_DIALOG, "title", title, "transient-for", MainGtkWindow(),
                   "action", GTK_FILE_CHOOSER_ACTION_SAVE, "use-header-bar", FALSE, nullptr));
  gtk_dialog_add_buttons(GTK_DIALOG(made.dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(made.dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(made.dialog), GTK_RESPONSE_ACCEPT);
  LimitChooserSize(made.dialog);
  // After GTK's own map, which gives the dialog its remembered or computed size.
  g_signal_connect_after(made.dialog, "map", G_CALLBACK(PlaceChooser), nullptr);
  return made;
}

bool RunChooser(const Chooser& chooser) {
  if (chooser.native != nullptr)
    return gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.native)) == GTK_RESPONSE_ACCEPT;
  const bool accepted = gtk_dialog_run(GTK_DIALOG(chooser.dialog)) == GTK_RESPONSE_ACCEPT;
  // Out of the way before any question, as the portal's chooser is.
  gtk_widget_hide(chooser.dialog);
  return accepted;
}

void DestroyChooser(const Chooser& chooser) {
  if (chooser.native != nullptr) g_object_unref(chooser.native);
  if (chooser.dialog != nullptr) gtk_widget_destroy(chooser.dialog);
}

// The chooser follows its name field's changes on a timer of its own, 150 ms on, and cancels
// that timer only when it is finalized, not when it is destroyed: a chooser dropped within that
// moment of a typed name meets the timer half torn down and prints criticals. So the last
// chooser is dropped a while after its dialog closed, or when the next one opens, whichever
// comes first: with the last chooser still there, a new one at times took no keys in the tests.
constexpr guint kChooserLinger = 500;

void ReleaseLingeringChooser() {
  if (dialogs.lingering_source == 0) return;
  g_source_remove(dialogs.lingering_source);
  dialogs.lingering_source = 0;
  DestroyChooser(dialogs.lingering_chooser);
  dialogs.lingering_chooser = Chooser();
}

void ReleaseChooserLater(const Chooser& chooser) {
  dialogs.lingering_chooser = chooser;
  dialogs.lingering_source = g_timeout_add(
      kChooserLinger,
      [](gpointer) {
        dialogs.lingering_source = 0;  // the source ends with this call
        DestroyChooser(dialogs.lingering_chooser);
        dialogs.lingering_chooser = Chooser();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace

bool ShowSaveDialog(SaveDialogSettings* settings) {
  LoadDesktopTheme();
  ReleaseLingeringChooser();
  const Chooser made = MakeChooser(settings->title);
  GtkFileChooser* chooser = made.chooser();
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  SetFilters(chooser, *settings);

  // Declining to replace goes back to the dialog with the name still there, as on Windows.
  std::filesystem::path offered = settings->path;
  bool chosen = false;
  ++dialogs.depth;
  while (!dialogs.close_pending) {
    OfferPath(chooser, offered);
    dialogs.chooser = &made;
    const bool accepted = RunChooser(made);
    dialogs.chooser = nullptr;
    if (!accepted || dialogs.close_pending) break;
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name == nullptr) break;
    std::filesystem::path path = name;
    g_free(name);
    if (!path.has_extension()) path += std::string(".") + settings->default_extension;
    std::error_code error;
    if (settings->overwrite_prompt && std::filesystem::exists(path, error) &&
        !AgreeToReplace(path, settings->title)) {
      offered = path;
      continue;
    }
    settings->path = path;
    chosen = true;
    break;
  }
  ReleaseChooserLater(made);
  --dialogs.depth;
  CloseIfPending();
  return chosen;
}

namespace {

void ShowMessageBox(GtkMessageType type, const char* icon, const char* caption, const char* text) {
  LoadDesktopTheme();
  GtkWidget* dialog = gtk_message_dialog_new(
      MainGtkWindow(),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  // Readers say the alert's name first, which GTK makes from the type ("Information").
  atk_object_set_name(gtk_widget_get_accessible(dialog), caption);
  // GTK 3.24 draws no icon for the message type; the image property, though deprecated, is
  // the message dialog's one place for it.
  GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(image);
  RunBox(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  CloseIfPending();
}

}  // namespace

void ShowErrorBox(const char* caption, const char* text) {
  ShowMessageBox(GTK_MESSAGE_ERROR, "dialog-error", caption, text);
}

void ShowInformationBox(const char* caption, const char* text) {
  ShowMessageBox(GTK_MESSAGE_INFO, "dialog-information", caption, text);
}

void CloseMainWindowAfterDialogs() {
  if (dialogs.depth == 0) {
    CloseMainWindow();
    return;
  }
  dialogs.close_pending = true;
  if (dialogs.box != nullptr) gtk_dialog_response(dialogs.box, GTK_RESPONSE_CANCEL);
  if (dialogs.chooser == nullptr) return;
  if (dialogs.chooser->native != nullptr)
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialogs.chooser->native));
  if (dialogs.chooser->dialog != nullptr)
    gtk_dialog_response(GTK_DIALOG(dialogs.chooser->dialog), GTK_RESPONSE_CANCEL);
}
