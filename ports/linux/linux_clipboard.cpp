// The clipboard on GTK 3: the CLIPBOARD selection, the one Ctrl+C and Ctrl+V use everywhere.
#include "ports/linux/linux_clipboard.h"

#include <gtk/gtk.h>

#include "platform/platform.h"
#include "ports/linux/linux_window.h"

namespace {

struct LinuxClipboard {
  bool copied = false;  // the program has put text on the clipboard
};

LinuxClipboard clipboard;

GtkClipboard* Clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

void CopyTextToClipboard(const char* text) {
  if (MainGtkWindow() == nullptr) return;  // GTK runs only with the window
  gtk_clipboard_set_text(Clipboard(), text, -1);
  gtk_clipboard_set_can_store(Clipboard(), nullptr, 0);
  clipboard.copied = true;
}

std::string ClipboardText() {
  if (MainGtkWindow() == nullptr) return std::string();
  HoldWindowInput(true);
  gchar* text = gtk_clipboard_wait_for_text(Clipboard());
  HoldWindowInput(false);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

void KeepClipboardAfterExit() {
  // Without a clipboard manager this returns at once.
  if (clipboard.copied) gtk_clipboard_store(Clipboard());
}
