// The television icon, at every size drawn for it, from the program's own resources: it is
// there whether or not the program has been installed into an icon theme.
//
// Decoding the six icons and sending them to the window manager took about as long as the rest
// of the window's start-up, and nothing in the first frame needs them: they follow it, at the
// first draw, or a second after the window was made if it is not drawn at all (started
// minimised, say), so that a taskbar still shows them.
#include "ports/linux/linux_icons.h"

namespace {

constexpr guint kIconsAtTheLatest = 1000;  // ms after the window was made

struct WindowIcons {
  GtkWindow* window = nullptr;  // the window planned for; GObject clears it when it goes
  bool set = false;             // they have been set, or given up with the window
};

WindowIcons window_icons;

// Each is decoded as the PNG it is: left to guess, the image loader would read the system's
// whole MIME database to tell.
void SetIcons(GtkWindow* window) {
  static const char* const kIconSizes[] = {"16x16", "32x32",   "48x48",
                                           "64x64", "128x128", "256x256"};
  GList* icons = nullptr;
  for (const char* size : kIconSizes) {
    gchar* path = g_strconcat("/org/plinkbox/Plinkbox/icons/", size, "/plinkbox.png", nullptr);
    GBytes* png = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    g_free(path);
    if (png == nullptr) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader != nullptr && gdk_pixbuf_loader_write_bytes(loader, png, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader);
      if (icon != nullptr) icons = g_list_append(icons, g_object_ref(icon));
    }
    if (loader != nullptr) g_object_unref(loader);
    g_bytes_unref(png);
  }
  if (icons == nullptr) return;
  gtk_window_set_default_icon_list(icons);
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

gboolean SetIconsWhenPlanned(gpointer) {
  SetWindowIcons();
  return G_SOURCE_REMOVE;
}

}  // namespace

void PlanWindowIcons(GtkWindow* window) {
  window_icons.window = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window_icons.window));
  g_timeout_add_full(G_PRIORITY_LOW, kIconsAtTheLatest, SetIconsWhenPlanned, nullptr, nullptr);
}

void SetWindowIcons() {
  if (window_icons.set) return;
  window_icons.set = true;
  if (window_icons.window == nullptr) return;
  SetIcons(window_icons.window);
  g_object_remove_weak_pointer(G_OBJECT(window_icons.window),
                               reinterpret_cast<gpointer*>(&window_icons.window));
  window_icons.window = nullptr;
}
