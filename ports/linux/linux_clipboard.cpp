// The clipboard on GTK 3: the CLIPBOARD selection, the one Ctrl+C and Ctrl+V use everywhere.
#include "ports/linux/linux_clipboard.h"

#include <gtk/gtk.h>

#include <string_view>

#include "platform/platform.h"
#include "ports/linux/linux_window.h"

namespace {

struct LinuxClipboard {
  bool copied = false;  // the program has put text on the clipboard
};

LinuxClipboard clipboard;

// One paste on its way: its number, and whether it has gone on to the older text target.
struct TextRequest {
  std::uint32_t request;
  bool fallback;
};

GtkClipboard* Clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void AskFor(TextRequest* asked);

// The bytes are taken as the owner sent them: GTK's own text request converts them and warns on
// stderr for every paste of data that is not valid text, which is no text to us either.
void OnContents(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  auto* asked = static_cast<TextRequest*>(user);
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  if (length < 0 && !asked->fallback) {
    // An owner that offers no UTF-8 text may still offer Latin-1, which writes every code
    // with the same bytes.
    asked->fallback = true;
    AskFor(asked);
    return;
  }
  WindowMessage message = {WindowMessageKind::kClipboardText};
  message.request = asked->request;
  if (length > 0) {
    message.text =
        std::string_view(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                         static_cast<std::size_t>(length));
  }
  delete asked;
  SendToMainWindow(message);
}

// GTK waits for the owner's answer in its main loop, which goes on meanwhile; an owner that never
// answers costs each target GTK's timeout, and the answer then comes empty.
void AskFor(TextRequest* asked) {
  const char* target = asked->fallback ? "STRING" : "UTF8_STRING";
  gtk_clipboard_request_contents(Clipboard(), gdk_atom_intern_static_string(target), OnContents,
                                 asked);
}

}  // namespace

void CopyTextToClipboard(const char* text) {
  if (MainGtkWindow() == nullptr) return;  // GTK runs only with the window
  gtk_clipboard_set_text(Clipboard(), text, -1);
  gtk_clipboard_set_can_store(Clipboard(), nullptr, 0);
  clipboard.copied = true;
}

void RequestClipboardText(std::uint32_t request) {
  if (MainGtkWindow() == nullptr) return;
  AskFor(new TextRequest{request, false});
}

void KeepClipboardAfterExit() {
  // Without a clipboard manager this returns at once.
  if (clipboard.copied) gtk_clipboard_store(Clipboard());
}
