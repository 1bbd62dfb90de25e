// The save dialog and the error box over the main window. Both run GTK's nested loop, which
// keeps delivering the main window's draw signals, so it stays painted meanwhile.
#include <gtk/gtk.h>

#include <string>
#include <system_error>

#include "platform/platform.h"
#include "ports/linux/linux_window.h"

namespace {

void AddFilters(GtkFileChooser* chooser, const SaveDialogSettings& settings) {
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
  const bool agreed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(dialog);
  g_free(folder);
  g_free(name);
  return agreed;
}

// The chooser follows its name field's changes on a timer of its own, 150 ms on, and cancels
// that timer only when it is finalized, not when it is destroyed: a chooser dropped within that
// moment of a typed name meets the timer half torn down and prints criticals. So the last
// chooser is dropped a while after its dialog closed, or when the next one opens, whichever
// comes first: with the last chooser still there, a new one at times took no keys in the tests.
constexpr guint kChooserLinger = 500;
GtkFileChooserNative* lingering_chooser = nullptr;
guint lingering_source = 0;

void ReleaseLingeringChooser() {
  if (lingering_chooser == nullptr) return;
  g_source_remove(lingering_source);
  g_object_unref(lingering_chooser);
  lingering_chooser = nullptr;
  lingering_source = 0;
}

void ReleaseChooserLater(GtkFileChooserNative* native) {
  lingering_chooser = native;
  lingering_source = g_timeout_add(
      kChooserLinger,
      [](gpointer) {
        lingering_source = 0;  // the source ends with this call
        g_object_unref(lingering_chooser);
        lingering_chooser = nullptr;
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace

bool ShowSaveDialog(SaveDialogSettings* settings) {
  ReleaseLingeringChooser();
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      settings->title, MainGtkWindow(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  AddFilters(chooser, *settings);

  // Declining to replace goes back to the dialog with the name still there, as on Windows.
  std::filesystem::path offered = settings->path;
  bool chosen = false;
  for (;;) {
    OfferPath(chooser, offered);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) != GTK_RESPONSE_ACCEPT) break;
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
  ReleaseChooserLater(native);
  return chosen;
}

void ShowErrorBox(const char* caption, const char* text) {
  GtkWidget* dialog = gtk_message_dialog_new(
      MainGtkWindow(),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  // GTK 3.24 draws no icon for the message type; the image property, though deprecated, is
  // the message dialog's one place for it.
  GtkWidget* image = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(image);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}
