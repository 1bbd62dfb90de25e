// What Active Accessibility clients (screen readers, and UI Automation clients through its
// bridge) find in the window: the client object is an IAccessible of our own whose children,
// simple elements 1 to N, are the parts the program draws. The window object above it, with
// its title and place, stays the system's, and so does everything the client object does not
// add (its own location and parent).
#include <oleacc.h>

#include <string>
#include <vector>

#include "ports/windows/win_backend.h"

namespace {

// The strings are wide copies owned here, so a client can ask for a part's texts long after
// SetAccessibleParts has returned. They go by these, not by the text pointers inside `part`.
struct Part {
  AccessiblePart part{};  // its role and box; the texts are below
  std::wstring name, description, shortcut;
};

struct WindowsAccessible {
  std::vector<Part> parts;        // child i + 1 is part i
  int focused = -1;               // the focused part, -1 for none
  std::wstring said;              // the last announcement, the screen's value
  IAccessible* client = nullptr;  // ours, made at the first WM_GETOBJECT
};

// The setters at the end write this and ClientAccessible reads it afresh at each call, so one
// client object stays right when parts, texts or focus change.
WindowsAccessible accessible;

// A part pressed by a client is pressed after the client's call has returned: the save
// dialog's loop would otherwise hold the client until the dialog closed.
constexpr UINT kPressPart = WM_APP + 1;

// Turns a client's child id into a part, or null when the id is no integer, is the object itself
// (0) or lies past the end. With three parts, id 3 gives index 2 and id 4 gives null. The pointer
// holds only until SetAccessibleParts refills the vector.
const Part* PartOfChild(const VARIANT& child) {
  if (child.vt != VT_I4 || child.lVal < 1) return nullptr;
  const auto index = static_cast<std::size_t>(child.lVal - 1);
  return index < accessible.parts.size() ? &accessible.parts[index] : nullptr;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// Hands a client a string of its own, which it frees as COM requires. An empty text becomes
// S_FALSE with a null string, the usual way to say that the element has no such property, so
// callers pass L"" for that.
HRESULT Text(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = SysAllocString(text.c_str());
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

void ChildId(VARIANT* out, long id) {
  out->vt = VT_I4;
  out->lVal = id;
}

// Answers for the child ids from the shared `accessible` record and passes questions about the
// window's client area itself on to the system's object, which it wraps. Each property method
// follows the same order: the object itself first, then the part, then E_INVALIDARG for an id that
// is neither. It keeps no copy of the parts.
class ClientAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference to `standard` without adding one; the last Release gives it
  // back.
  explicit ClientAccessible(IAccessible* standard) : standard_(standard) {}
  virtual ~ClientAccessible() = default;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Other interfaces, IEnumVARIANT among them, are refused, so clients walk the children by
    // count and id instead.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count left is kept in a local because the object, and references_ with it, is gone after
    // the delete.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      standard_->Release();
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // IDispatch: clients of Active Accessibility call the interface directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    *count = static_cast<long>(accessible.parts.size());
    return S_OK;
  }
  // The parts are simple elements, reached through this object with their child ids.
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    *out = nullptr;
    // S_FALSE with a null object tells the client that the id is good but has no object of its
    // own, so it goes on asking this one with that id.
    return PartOfChild(child) != nullptr ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (IsSelf(child)) return standard_->get_accName(child, name);
    const Part* part = PartOfChild(child);
    return part != nullptr ? Text(part->name, name) : E_INVALIDARG;
  }
  // The screen's value is the last thing said, which a reader that missed it can read again.
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (IsSelf(child)) return standard_->get_accValue(child, value);
    const Part* part = PartOfChild(child);
    if (part == nullptr) return E_INVALIDARG;
    // Only the image part has a value. For a button the empty text makes Text answer S_FALSE.
    return Text(part->part.role == AccessibleRole::kImage ? accessible.said : L"", value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (IsSelf(child)) return standard_->get_accDescription(child, description);
    const Part* part = PartOfChild(child);
    return part != nullptr ? Text(part->description, description) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (IsSelf(child)) return standard_->get_accRole(child, role);
    const Part* part = PartOfChild(child);
    if (part == nullptr) return E_INVALIDARG;
    ChildId(role, part->part.role == AccessibleRole::kPushButton ? ROLE_SYSTEM_PUSHBUTTON
                                                                 : ROLE_SYSTEM_GRAPHIC);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (IsSelf(child)) return standard_->get_accState(child, state);
    const Part* part = PartOfChild(child);
    if (part == nullptr) return E_INVALIDARG;
    // Read-only is the image's state; a button's flags replace it rather than add to it.
    long flags = STATE_SYSTEM_READONLY;
    if (part->part.role == AccessibleRole::kPushButton) {
      flags = STATE_SYSTEM_FOCUSABLE;
      // The focused part is remembered while another window has the keyboard, so the window's own
      // focus is checked too; otherwise a button would claim a focus that is elsewhere.
      if (child.lVal - 1 == accessible.focused && GetFocus() == backend.window) {
        flags |= STATE_SYSTEM_FOCUSED;
      }
    }
    ChildId(state, flags);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    *help = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    *file = nullptr;
    *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    if (IsSelf(child)) return standard_->get_accKeyboardShortcut(child, shortcut);
    const Part* part = PartOfChild(child);
    return part != nullptr ? Text(part->shortcut, shortcut) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    focus->vt = VT_EMPTY;
    if (GetFocus() != backend.window) return S_FALSE;
    // Part index 2 is reported as child 3. With no part focused (-1) the focus is on the client
    // area itself.
    ChildId(focus, accessible.focused >= 0 ? accessible.focused + 1 : CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    selection->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (IsSelf(child)) return standard_->get_accDefaultAction(child, action);
    const Part* part = PartOfChild(child);
    if (part == nullptr) return E_INVALIDARG;
    return Text(part->part.role == AccessibleRole::kPushButton ? L"Press" : L"", action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    const Part* part = PartOfChild(child);
    if (part == nullptr || part->part.role != AccessibleRole::kPushButton) return E_INVALIDARG;
    // Taking the focus is the one kind of selection offered here, as the parts cannot be selected
    // singly or in ranges.
    if ((flags & SELFLAG_TAKEFOCUS) == 0) return E_NOTIMPL;
    // The window takes the keyboard focus before the part does: the events sent by
    // SetAccessibleFocus may bring clients back to get_accFocus and get_accState, which both check
    // the window's focus.
    SetFocus(backend.window);
    SetAccessibleFocus(child.lVal - 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    if (IsSelf(child)) return standard_->accLocation(left, top, width, height, child);
    const Part* part = PartOfChild(child);
    if (part == nullptr) return E_INVALIDARG;
    // Part boxes are kept in unscaled window pixels. The corner is scaled to the window's DPI
    // first and then moved to screen coordinates, which are what clients expect.
    POINT corner = {ScaledLength(part->part.left, backend.dpi),
                    ScaledLength(part->part.top, backend.dpi)};
    ClientToScreen(backend.window, &corner);
    *left = corner.x;
    *top = corner.y;
    *width =
        ScaledLength(part->part.right, backend.dpi) - ScaledLength(part->part.left, backend.dpi);
    *height =
        ScaledLength(part->part.bottom, backend.dpi) - ScaledLength(part->part.top, backend.dpi);
    return S_OK;
  }
  // Moves among the children in the order of their ids. With three parts, next from child 2 gives
  // 3, while next from child 3 gives 4, which is out of range and so ends in S_FALSE with an empty
  // result. Up, down, left and right from a part leave `to` at 0 and end the same way.
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    end->vt = VT_EMPTY;
    const long count = static_cast<long>(accessible.parts.size());
    long to = 0;
    if (IsSelf(start)) {
      if (direction == NAVDIR_FIRSTCHILD) to = 1;
      if (direction == NAVDIR_LASTCHILD) to = count;
      // Other directions from the object itself lead to its siblings, which the system's object
      // knows. The last child of an empty list also comes here, as `count` is then 0.
      if (to == 0) return standard_->accNavigate(direction, start, end);
    } else if (PartOfChild(start) != nullptr) {
      if (direction == NAVDIR_NEXT) to = start.lVal + 1;
      if (direction == NAVDIR_PREVIOUS) to = start.lVal - 1;
    } else {
      return E_INVALIDARG;
    }
    if (to < 1 || to > count) return S_FALSE;
    ChildId(end, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
    POINT point = {x, y};
    ScreenToClient(backend.window, &point);
    // The left and top edges belong to a part and the right and bottom ones do not, so a point on
    // an edge shared by two parts hits just one. Where boxes overlap, the lower index wins.
    for (std::size_t i = 0; i < accessible.parts.size(); ++i) {
      const AccessiblePart& part = accessible.parts[i].part;
      if (point.x >= ScaledLength(part.left, backend.dpi) &&
          point.x < ScaledLength(part.right, backend.dpi) &&
          point.y >= ScaledLength(part.top, backend.dpi) &&
          point.y < ScaledLength(part.bottom, backend.dpi)) {
        ChildId(hit, static_cast<long>(i) + 1);
        return S_OK;
      }
    }
    // A point on no part may still be in the client area or outside it; the system's object tells
    // which, from the untouched screen coordinates.
    return standard_->accHitTest(x, y, hit);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    const Part* part = PartOfChild(child);
    if (part == nullptr || part->part.role != AccessibleRole::kPushButton) return E_INVALIDARG;
    // The message carries the part's index, not its child id: child 3 is posted as 2. S_OK
    // therefore means the press is queued, not that it has been carried out.
    PostMessageW(backend.window, kPressPart, static_cast<WPARAM>(child.lVal - 1), 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // The first reference is the one `accessible.client` holds; those of clients come on top, so
  // their releases alone do not delete the object.
  LONG references_ = 1;
  IAccessible* standard_;  // the system's client object, for what this one does not change
};

// Tells listening clients of an event on part `part`, or on the client area itself when it is
// negative. Clients come back with questions about the child named, so the record must be changed
// before this is called.
void Notify(DWORD event, int part) {
  if (backend.window != nullptr) {
    NotifyWinEvent(event, backend.window, OBJID_CLIENT, part >= 0 ? part + 1 : CHILDID_SELF);
  }
}

// UI Automation's notification (Windows 10 1709 on) says a text without an object to hang it
// on; looked up at run time, as the 32-bit program also runs on systems without it.
void RaiseNotification(const std::wstring& text) {
  // A library already in the process is used as it is. One loaded here is never freed, so later
  // announcements find it by the first call.
  HMODULE core = GetModuleHandleW(L"uiautomationcore.dll");
  if (core == nullptr) core = LoadLibraryW(L"uiautomationcore.dll");
  if (core == nullptr) return;
  using HostProvider = HRESULT(WINAPI*)(HWND, IUnknown**);
  // kind 2 = NotificationKind_ActionCompleted, processing 3 = NotificationProcessing_MostRecent
  using Raise = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);
  const auto host = reinterpret_cast<HostProvider>(
      reinterpret_cast<void*>(GetProcAddress(core, "UiaHostProviderFromHwnd")));
  const auto raise = reinterpret_cast<Raise>(
      reinterpret_cast<void*>(GetProcAddress(core, "UiaRaiseNotificationEvent")));
  // Without either function nothing is raised here; the value change that Announce sends first
  // remains for readers.
  if (host == nullptr || raise == nullptr) return;
  IUnknown* provider = nullptr;
  if (FAILED(host(backend.window, &provider)) || provider == nullptr) return;
  BSTR said = SysAllocString(text.c_str());
  BSTR activity = SysAllocString(L"plinkbox");
  raise(provider, 2, 3, said, activity);
  // Both strings are still the caller's after the call, and freeing a null one, left by a failed
  // allocation, does nothing.
  SysFreeString(activity);
  SysFreeString(said);
  provider->Release();
}

// The first image part stands for the screen. Without one, -1 makes Notify name the client area
// instead.
int ScreenPart() {
  for (std::size_t i = 0; i < accessible.parts.size(); ++i) {
    if (accessible.parts[i].part.role == AccessibleRole::kImage) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Returns true with `*result` set when the message is answered here, and false when the window
// procedure should go on with it.
bool AnswerAccessibilityMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == kPressPart) {
    WindowMessage press = {WindowMessageKind::kPartPressed};
    press.part = static_cast<int>(wparam);
    if (backend.procedure != nullptr) backend.procedure(press);
    *result = 0;
    return true;
  }
  // Any setting's change, as systems differ in what they say changed: the program reads the
  // one it follows again, and a message nobody else answers goes on to the system.
  if (message == WM_SETTINGCHANGE) {
    if (backend.procedure != nullptr) backend.procedure({WindowMessageKind::kMotionChanged});
    return false;
  }
  // Only the low 32 bits of lparam are compared: OBJID_CLIENT is negative (-4), and on 64-bit
  // systems it may arrive with or without its sign extended.
  if (message != WM_GETOBJECT || static_cast<LONG>(lparam) != static_cast<LONG>(OBJID_CLIENT)) {
    return false;
  }
  // If the system's object cannot be made, `client` stays null, so the next request tries again.
  if (accessible.client == nullptr) {
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(backend.window, OBJID_CLIENT, IID_IAccessible,
                                         reinterpret_cast<void**>(&standard)))) {
      return false;
    }
    accessible.client = new ClientAccessible(standard);
  }
  *result = LresultFromObject(IID_IAccessible, wparam, accessible.client);
  return true;
}

// Replaces the whole list, so child ids follow the new order. A part without a shortcut keeps an
// empty one, which clients see as none.
void SetAccessibleParts(const AccessiblePart* parts, int count) {
  accessible.parts.assign(static_cast<std::size_t>(count), Part());
  for (int i = 0; i < count; ++i) {
    Part& part = accessible.parts[static_cast<std::size_t>(i)];
    part.part = parts[i];
    part.name = Widen(parts[i].name);
    part.description = Widen(parts[i].description);
    if (parts[i].shortcut != nullptr) part.shortcut = Widen(parts[i].shortcut);
  }
}

void SetAccessiblePartText(int index, const char* name, const char* description) {
  if (index < 0 || static_cast<std::size_t>(index) >= accessible.parts.size()) return;
  Part& part = accessible.parts[static_cast<std::size_t>(index)];
  part.name = Widen(name);
  part.description = Widen(description);
  Notify(EVENT_OBJECT_NAMECHANGE, index);
  Notify(EVENT_OBJECT_DESCRIPTIONCHANGE, index);
}

// Moving from part 2 to part 0 reports a state change on child 3, then on child 1, then the focus
// on child 1. The new index is stored first, so a client asking during these events gets the new
// state. Setting the same index again is silent, which keeps readers from repeating themselves.
void SetAccessibleFocus(int index) {
  if (index == accessible.focused) return;
  const int before = accessible.focused;
  accessible.focused = index;
  if (before >= 0) Notify(EVENT_OBJECT_STATECHANGE, before);
  if (index >= 0) Notify(EVENT_OBJECT_STATECHANGE, index);
  Notify(EVENT_OBJECT_FOCUS, index);
}

void Announce(const char* text) {
  // Stored before the events go out, since a reader told of the value change asks get_accValue for
  // this text.
  accessible.said = Widen(text);
  Notify(EVENT_OBJECT_VALUECHANGE, ScreenPart());
  RaiseNotification(accessible.said);
}

bool MotionReduced() {
  BOOL animate = TRUE;
  // A system that does not know this setting fails the call, which counts as motion being allowed.
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) return false;
  return !animate;
}
