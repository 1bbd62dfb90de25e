// The save dialog and the error box, from COMDLG32 and USER32.
#include <cwchar>

#include "ports/windows/win_backend.h"

// Needs the types of <windows.h>, which the line above brings in first.
#include <commdlg.h>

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
  if (!GetSaveFileNameW(&dialog)) return false;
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
