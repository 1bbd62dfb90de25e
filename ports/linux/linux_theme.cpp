// GTK parses the desktop's whole theme when the first widget is made: with Adwaita that was
// about 20 ms of a 70 ms start, a third of the time to the first frame (measured on Xvfb and
// openbox), for a window that paints every one of its pixels itself. So the settings are made
// with an empty theme, and the desktop's is loaded in the first idle moment after the first
// frame, long before a tooltip can come up, and at the latest when a dialog is about to show.
//
// GTK takes the name of a theme from GTK_THEME before its settings, and looks a name up among
// the resources first: the empty theme is a resource of the program, at the place of GTK's own
// built-in themes. The variable is changed only while the settings are made, before the audio
// threads start, and is then put back as the user had it, so the reload reads the user's choice.
#include "ports/linux/linux_theme.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kEmptyTheme = "PlinkboxFirstFrame";

struct HeldTheme {
  bool held = false;  // the settings were made with the empty theme
};

HeldTheme theme;

}  // namespace

void HoldDesktopTheme() {
  const char* users = std::getenv("GTK_THEME");
  const bool had = users != nullptr;
  const std::string saved = had ? users : "";
  setenv("GTK_THEME", kEmptyTheme, 1);
  theme.held = gtk_settings_get_default() != nullptr;
  if (had) {
    setenv("GTK_THEME", saved.c_str(), 1);
  } else {
    unsetenv("GTK_THEME");
  }
}

void LoadDesktopTheme() {
  if (!theme.held) return;
  theme.held = false;
  // GTK loads its theme again whenever the theme's name changes, and the name now comes from
  // the user's GTK_THEME or the desktop's settings, as it would have at start-up.
  g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-theme-name");
}
