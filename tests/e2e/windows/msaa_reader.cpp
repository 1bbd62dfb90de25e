// Reads the program's window as an Active Accessibility client (a screen reader) does, from a
// process of its own: AccessibleObjectFromWindow for the client object, then its children.
//   msaa_reader tree        one line per child: id, role, name, description, default action,
//                           shortcut, state flags, location; then "focus ID"
//   msaa_reader press ID    the child's default action
//   msaa_reader value ID    the child's value
//   msaa_reader animation   whether "Show animations in Windows" is on
//   msaa_reader animation on|off
//                           "Show animations in Windows" set, and every window told, as the
//                           Control Panel does
// Exits 2 when there is no window of the program's class, 3 when a call fails.
#include <oleacc.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Utf8(BSTR text) {
  if (text == nullptr) return "";
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  SysFreeString(text);
  return out;
}

VARIANT Child(long id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = id;
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  if (std::strcmp(argv[1], "animation") == 0 && argc == 2) {
    BOOL on = FALSE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return 3;
    std::printf("%s\n", on ? "on" : "off");
    return 0;
  }
  if (std::strcmp(argv[1], "animation") == 0 && argc == 3) {
    const BOOL on = std::strcmp(argv[2], "on") == 0;
    return SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                                 reinterpret_cast<void*>(static_cast<INT_PTR>(on)), SPIF_SENDCHANGE)
               ? 0
               : 3;
  }
  CoInitialize(nullptr);
  HWND window = FindWindowW(L"plinkboxwc", nullptr);
  if (window == nullptr) return 2;
  IAccessible* client = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&client)))) {
    return 3;
  }
  const std::string command = argv[1];
  if (command == "press" && argc == 3) {
    return SUCCEEDED(client->accDoDefaultAction(Child(std::atol(argv[2])))) ? 0 : 3;
  }
  if (command == "value" && argc == 3) {
    BSTR value = nullptr;
    if (FAILED(client->get_accValue(Child(std::atol(argv[2])), &value))) return 3;
    std::printf("%s\n", Utf8(value).c_str());
    return 0;
  }
  if (command != "tree") return 1;
  long count = 0;
  if (FAILED(client->get_accChildCount(&count))) return 3;
  BSTR own = nullptr;
  client->get_accName(Child(CHILDID_SELF), &own);
  std::printf("self\t%s\t%ld\n", Utf8(own).c_str(), count);
  for (long id = 1; id <= count; ++id) {
    const VARIANT child = Child(id);
    BSTR name = nullptr, description = nullptr, action = nullptr, shortcut = nullptr;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    client->get_accName(child, &name);
    client->get_accDescription(child, &description);
    client->get_accDefaultAction(child, &action);
    client->get_accKeyboardShortcut(child, &shortcut);
    client->get_accRole(child, &role);
    client->get_accState(child, &state);
    long left = 0, top = 0, width = 0, height = 0;
    client->accLocation(&left, &top, &width, &height, child);
    std::printf("%ld\t%ld\t%s\t%s\t%s\t%s\t%ld\t%ld %ld %ld %ld\n", id,
                role.vt == VT_I4 ? role.lVal : -1L, Utf8(name).c_str(), Utf8(description).c_str(),
                Utf8(action).c_str(), Utf8(shortcut).c_str(), state.vt == VT_I4 ? state.lVal : -1L,
                left, top, width, height);
  }
  VARIANT focus;
  VariantInit(&focus);
  client->get_accFocus(&focus);
  std::printf("focus\t%ld\n", focus.vt == VT_I4 ? focus.lVal : -1L);
  client->Release();
  return 0;
}
