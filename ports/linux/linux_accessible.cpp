// GTK 3 makes the accessible of a widget from its class, so the window is a GtkWindow of our
// own class whose accessible, a GtkWindowAccessible, adds the parts as children. AT-SPI's
// bridge in GTK carries every ATK object and signal to the readers as it does GTK's own.
#include "ports/linux/linux_accessible.h"

#include <gtk/gtk-a11y.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "ports/linux/linux_window.h"

namespace {

struct Part {
  AtkObject* object = nullptr;  // the part's ATK object, owned here for the window's life
  AccessiblePart part{};        // its role and box; the texts are in `name`.. `shortcut`
  std::string name, description, shortcut;
};

struct LinuxAccessible {
  std::vector<Part> parts;      // in reading order
  int focused = -1;             // the focused part, -1 for none
  AtkObject* window = nullptr;  // the window's accessible, which announces
  std::string said;             // the last announcement, as the focused object describes it
};

LinuxAccessible accessible;

// ---- One part: an AtkObject with AtkAction and AtkComponent --------------------------------

struct PlinkboxPart {
  AtkObject parent;
  int index;  // its place in accessible.parts
};

struct PlinkboxPartClass {
  AtkObjectClass parent_class;
};

void PartActionInit(AtkActionIface* iface);
void PartComponentInit(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(PlinkboxPart, plinkbox_part, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, PartActionInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, PartComponentInit))

int IndexOf(gpointer object) { return reinterpret_cast<PlinkboxPart*>(object)->index; }

const Part* PartOf(gpointer object) {
  const int index = IndexOf(object);
  if (index < 0 || static_cast<std::size_t>(index) >= accessible.parts.size()) return nullptr;
  return &accessible.parts[static_cast<std::size_t>(index)];
}

bool IsButton(gpointer object) {
  const Part* part = PartOf(object);
  return part != nullptr && part->part.role == AccessibleRole::kPushButton;
}

gint PartIndexInParent(AtkObject* object) { return IndexOf(object); }

AtkStateSet* PartStateSet(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(plinkbox_part_parent_class)->ref_state_set(object);
  if (MainGtkWindow() == nullptr) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  for (const AtkStateType state :
       {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING}) {
    atk_state_set_add_state(states, state);
  }
  if (IsButton(object)) {
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (IndexOf(object) == accessible.focused) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  }
  return states;
}

void plinkbox_part_class_init(PlinkboxPartClass* part_class) {
  AtkObjectClass* object_class = ATK_OBJECT_CLASS(part_class);
  object_class->get_index_in_parent = PartIndexInParent;
  object_class->ref_state_set = PartStateSet;
}

void plinkbox_part_init(PlinkboxPart* part) { part->index = -1; }

// The press runs after the reader's call has been answered: a press may open the save dialog,
// whose loop would otherwise hold the reader until the dialog closed.
gboolean PressPart(gpointer data) {
  WindowMessage message = {WindowMessageKind::kPartPressed};
  message.part = GPOINTER_TO_INT(data);
  SendToMainWindow(message);
  return G_SOURCE_REMOVE;
}

gboolean PartDoAction(AtkAction* action, gint i) {
  if (i != 0 || !IsButton(action) || MainGtkWindow() == nullptr) return FALSE;
  g_idle_add(PressPart, GINT_TO_POINTER(IndexOf(action)));
  return TRUE;
}

gint PartActionCount(AtkAction* action) { return IsButton(action) ? 1 : 0; }

// "click" is the name GTK's buttons give their action, which readers look for.
const gchar* PartActionName(AtkAction* action, gint i) {
  return i == 0 && IsButton(action) ? "click" : nullptr;
}

const gchar* PartKeybinding(AtkAction* action, gint i) {
  const Part* part = PartOf(action);
  if (i != 0 || part == nullptr || part->part.shortcut == nullptr) return nullptr;
  return part->shortcut.c_str();
}

void PartActionInit(AtkActionIface* iface) {
  iface->do_action = PartDoAction;
  iface->get_n_actions = PartActionCount;
  iface->get_name = PartActionName;
  iface->get_keybinding = PartKeybinding;
}

// In the screen's own (device) pixels, as the X server counts them, at every scale.
void PartExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  const Part* part = PartOf(component);
  GtkWindow* window = MainGtkWindow();
  if (part == nullptr || window == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  int origin_x = 0, origin_y = 0;
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (coords == ATK_XY_SCREEN && gdk_window != nullptr) {
    gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
  }
  *x = (origin_x + part->part.left) * scale;
  *y = (origin_y + part->part.top) * scale;
  *width = (part->part.right - part->part.left) * scale;
  *height = (part->part.bottom - part->part.top) * scale;
}

gboolean PartGrabFocus(AtkComponent* component) {
  if (!IsButton(component)) return FALSE;
  SetAccessibleFocus(IndexOf(component));
  return TRUE;
}

void PartComponentInit(AtkComponentIface* iface) {
  iface->get_extents = PartExtents;
  iface->grab_focus = PartGrabFocus;
}

// ---- The window's accessible: GTK's, with the parts after GTK's own children ---------------

struct PlinkboxWindowAccessible {
  GtkWindowAccessible parent;
};

struct PlinkboxWindowAccessibleClass {
  GtkWindowAccessibleClass parent_class;
};

G_DEFINE_TYPE(PlinkboxWindowAccessible, plinkbox_window_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

gint GtkChildCount(AtkObject* object) {
  return ATK_OBJECT_CLASS(plinkbox_window_accessible_parent_class)->get_n_children(object);
}

gint WindowChildCount(AtkObject* object) {
  return GtkChildCount(object) + static_cast<gint>(accessible.parts.size());
}

AtkObject* WindowChild(AtkObject* object, gint i) {
  const gint gtk_children = GtkChildCount(object);
  if (i < gtk_children) {
    return ATK_OBJECT_CLASS(plinkbox_window_accessible_parent_class)->ref_child(object, i);
  }
  const auto index = static_cast<std::size_t>(i - gtk_children);
  if (index >= accessible.parts.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(accessible.parts[index].object));
}

void plinkbox_window_accessible_class_init(PlinkboxWindowAccessibleClass* window_class) {
  AtkObjectClass* object_class = ATK_OBJECT_CLASS(window_class);
  object_class->get_n_children = WindowChildCount;
  object_class->ref_child = WindowChild;
}

void plinkbox_window_accessible_init(PlinkboxWindowAccessible*) {}

// ---- The window ----------------------------------------------------------------------------

struct PlinkboxWindow {
  GtkWindow parent;
};

struct PlinkboxWindowClass {
  GtkWindowClass parent_class;
};

G_DEFINE_TYPE(PlinkboxWindow, plinkbox_window, GTK_TYPE_WINDOW)

void plinkbox_window_class_init(PlinkboxWindowClass* window_class) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(window_class),
                                       plinkbox_window_accessible_get_type());
}

void plinkbox_window_init(PlinkboxWindow*) {}

AtkObject* WindowAccessible() {
  GtkWindow* window = MainGtkWindow();
  return window != nullptr ? gtk_widget_get_accessible(GTK_WIDGET(window)) : nullptr;
}

void OnAnimationsSetting(GObject*, GParamSpec*, gpointer) {
  SendToMainWindow({WindowMessageKind::kMotionChanged});
}

}  // namespace

GtkWidget* NewAccessibleWindow() {
  return GTK_WIDGET(g_object_new(plinkbox_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

void WatchMotionSetting() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  g_signal_connect(settings, "notify::gtk-enable-animations", G_CALLBACK(OnAnimationsSetting),
                   nullptr);
}

void SetAccessibleParts(const AccessiblePart* parts, int count) {
  AtkObject* window = WindowAccessible();
  if (window == nullptr) return;
  accessible.window = window;
  // ATK tells nobody of an object's first description: the window's is set now, so that the
  // announcements it describes later are told (see Announce).
  atk_object_set_description(window, "");
  for (Part& part : accessible.parts) g_object_unref(part.object);
  accessible.parts.assign(static_cast<std::size_t>(count), Part());
  for (int i = 0; i < count; ++i) {
    Part& part = accessible.parts[static_cast<std::size_t>(i)];
    part.part = parts[i];
    part.name = parts[i].name;
    part.description = parts[i].description;
    if (parts[i].shortcut != nullptr) part.shortcut = parts[i].shortcut;
    auto* object = static_cast<PlinkboxPart*>(g_object_new(plinkbox_part_get_type(), nullptr));
    object->index = i;
    part.object = ATK_OBJECT(object);
    atk_object_set_role(part.object, parts[i].role == AccessibleRole::kPushButton
                                         ? ATK_ROLE_PUSH_BUTTON
                                         : ATK_ROLE_IMAGE);
    atk_object_set_name(part.object, part.name.c_str());
    atk_object_set_description(part.object, part.description.c_str());
    atk_object_set_parent(part.object, window);
  }
}

void SetAccessiblePartText(int index, const char* name, const char* description) {
  if (index < 0 || static_cast<std::size_t>(index) >= accessible.parts.size()) return;
  Part& part = accessible.parts[static_cast<std::size_t>(index)];
  part.name = name;
  part.description = description;
  // Each tells the readers the new text.
  atk_object_set_name(part.object, part.name.c_str());
  atk_object_set_description(part.object, part.description.c_str());
}

void SetAccessibleFocus(int index) {
  const int before = accessible.focused;
  if (index == before) return;
  accessible.focused = index;
  const auto count = static_cast<int>(accessible.parts.size());
  if (before >= 0 && before < count) {
    Part& left = accessible.parts[static_cast<std::size_t>(before)];
    // It may describe the last announcement (see Announce): it describes itself again.
    atk_object_set_description(left.object, left.description.c_str());
    atk_object_notify_state_change(left.object, ATK_STATE_FOCUSED, FALSE);
  }
  if (index >= 0 && index < count) {
    AtkObject* object = accessible.parts[static_cast<std::size_t>(index)].object;
    atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
    // The bridge's focus event, which readers that track focus listen for.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(object);
    G_GNUC_END_IGNORE_DEPRECATIONS
  } else if (accessible.window != nullptr) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(accessible.window);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

// ATK 2.46's announcement signal, which the bridge carries as object:announcement. Orca 43
// (Debian 12's) does not listen for it; it speaks a new description of the object it has as
// focused, which is the focused part or, with none, the window. So that object describes what
// was said too, a text said twice made new by a no-break space.
void Announce(const char* text) {
  if (accessible.window == nullptr || MainGtkWindow() == nullptr) return;
  g_signal_emit_by_name(accessible.window, "announcement", text);
  const int count = static_cast<int>(accessible.parts.size());
  AtkObject* focused = accessible.focused >= 0 && accessible.focused < count
                           ? accessible.parts[static_cast<std::size_t>(accessible.focused)].object
                           : accessible.window;
  accessible.said = accessible.said == text ? std::string(text) + "\u00a0" : std::string(text);
  atk_object_set_description(focused, accessible.said.c_str());
}

bool MotionReduced() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}
