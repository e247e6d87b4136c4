// Points the shell's local application-data folder of the current user
// elsewhere for the length of a test, as a user of another name would have
// it: the shell reads the folder from the registry's "User Shell Folders".
// Only for tests in a Wine prefix of their own.
#pragma once

#include <windows.h>

#include <string>

class LocalAppDataAt {
 public:
  explicit LocalAppDataAt(const std::wstring& folder) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      wchar_t old[2048] = {0};
      DWORD size = sizeof(old) - sizeof(wchar_t);
      had_ = RegQueryValueExW(key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                              &size) == ERROR_SUCCESS;
      old_ = old;
      RegCloseKey(key);
    }
    set_ = Set(folder);
  }
  ~LocalAppDataAt() {
    if (had_) {
      Set(old_);
      return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, kValue);
      RegCloseKey(key);
    }
  }
  LocalAppDataAt(const LocalAppDataAt&) = delete;
  LocalAppDataAt& operator=(const LocalAppDataAt&) = delete;

  bool IsSet() const { return set_; }

 private:
  static bool Set(const std::wstring& folder) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    const bool set =
        RegSetValueExW(key, kValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       DWORD((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
  }

  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* kValue = L"Local AppData";
  bool had_ = false;
  bool set_ = false;
  std::wstring old_;
};
