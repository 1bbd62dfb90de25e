// The save dialog and the error box, from COMDLG32 and USER32.
#include <algorithm>
#include <cwchar>

#include "ports/windows/win_backend.h"

// Need the types of <windows.h>, which the line above brings in first.
#include <commdlg.h>
#include <dlgs.h>

namespace {

// The dialog's file name buffer. It lives as long as the process, like the settings it mirrors;
// the settings' path is the portable copy of what it holds.
wchar_t save_file_name[MAX_PATH];

// "description\0pattern\0...\0\0", the form lpstrFilter takes.
std::wstring FilterList(const SaveFilter* filters, int filter_count) {
  std::wstring list;
  for (int i = 0; i < filter_count; ++i) {
    list += Widen(filters[i].description);
    list += L'\0';
    list += Widen(filters[i].pattern);
    list += L'\0';
  }
  list += L'\0';
  return list;
}

// Wine's dialog joins the folder and the name typed in a buffer of MAX_PATH characters it does
// not check, and a path of 260 or more overruns its stack (the typed characters reach the
// instruction pointer); Windows' own answers such a name with an error. So the name field takes
// no more than makes a path of MAX_PATH - 1 with the folder shown, counted again before every
// message the dialog takes (a key, a click, a paste from the menu: the folder may have changed). A
// whole path typed there is held to that length too: never longer than it may be, sometimes
// shorter. The dialog is found by a hook on this thread's messages while it is open, which leaves
// the dialog itself as the system makes it.
struct NameLimit {
  HHOOK hook = nullptr;
  HWND dialog = nullptr;  // the save dialog, once it has a window
};
NameLimit name_limit;

HWND NameField(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, cmb13)) return combo;
  return GetDlgItem(dialog, edt1);
}

void LimitNameToPath(HWND dialog) {
  HWND field = NameField(dialog);
  if (field == nullptr) return;
  wchar_t folder[MAX_PATH] = {};
  const LRESULT length =
      SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
  // The length counts the terminating zero, which stands for the separator before the name.
  const int taken = length > 0 ? static_cast<int>(length) : 0;
  const WPARAM limit = static_cast<WPARAM>(std::max(MAX_PATH - 1 - taken, 1));
  // The field may be an edit, a combo box or an extended one (which holds a combo box): the
  // edit inside takes the limit.
  HWND edit = field;
  for (int depth = 0; depth < 3 && edit != nullptr; ++depth) {
    wchar_t kind[16] = {};
    GetClassNameW(edit, kind, 16);
    if (lstrcmpiW(kind, L"Edit") == 0) break;
    HWND inner = FindWindowExW(edit, nullptr, L"Edit", nullptr);
    edit = inner != nullptr ? inner : FindWindowExW(edit, nullptr, L"ComboBox", nullptr);
  }
  if (edit != nullptr) SendMessageW(edit, EM_LIMITTEXT, limit, 0);
}

LRESULT CALLBACK WatchDialogMessages(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && wparam == PM_REMOVE) {
    const MSG* message = reinterpret_cast<const MSG*>(lparam);
    if (name_limit.dialog == nullptr && message->hwnd != nullptr) {
      HWND top = GetAncestor(message->hwnd, GA_ROOT);
      if (top != backend.window && NameField(top) != nullptr) name_limit.dialog = top;
    }
    if (name_limit.dialog != nullptr &&
        (message->hwnd == name_limit.dialog || IsChild(name_limit.dialog, message->hwnd))) {
      LimitNameToPath(name_limit.dialog);
    }
  }
  return CallNextHookEx(name_limit.hook, code, wparam, lparam);
}

}  // namespace

bool ShowSaveDialog(SaveDialogSettings* settings) {
  const std::wstring& last_path = settings->path.native();
  // A path that does not fit (never one the dialog returned) is offered as no name at all.
  if (last_path.size() < MAX_PATH) {
    std::wmemcpy(save_file_name, last_path.c_str(), last_path.size() + 1);
  } else {
    save_file_name[0] = L'\0';
  }
  const std::wstring filters = FilterList(settings->filters, settings->filter_count);
  const std::wstring title = Widen(settings->title);
  const std::wstring default_extension = Widen(settings->default_extension);

  OPENFILENAMEW dialog = {};
  // The first, shorter form of the record: every system and every Wine takes it.
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  dialog.hwndOwner = backend.window;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(settings->filter_index);
  dialog.lpstrFile = save_file_name;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = default_extension.c_str();
  if (settings->overwrite_prompt) dialog.Flags |= OFN_OVERWRITEPROMPT;
  // No read-only check box, and no read-only file or write-protected folder as an answer.
  dialog.Flags |= OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
  name_limit = {
      SetWindowsHookExW(WH_GETMESSAGE, WatchDialogMessages, nullptr, GetCurrentThreadId()),
      nullptr};
  const BOOL chosen = GetSaveFileNameW(&dialog);
  if (name_limit.hook != nullptr) UnhookWindowsHookEx(name_limit.hook);
  name_limit = {};
  if (!chosen) return false;
  settings->path = std::filesystem::path(std::wstring(save_file_name));
  return true;
}

void ShowErrorBox(const char* caption, const char* text) {
  MessageBoxW(backend.window, Widen(text).c_str(), Widen(caption).c_str(), MB_OK | MB_ICONERROR);
}

void ShowInformationBox(const char* caption, const char* text) {
  MessageBoxW(backend.window, Widen(text).c_str(), Widen(caption).c_str(),
              MB_OK | MB_ICONINFORMATION);
}
