#include "PluginLog.h"

#include <windows.h>
#include <shlobj.h>

#include "AnsiPath.h"
#include "HostLock.h"
#include "LogLine.h"
#include "TextConversion.h"

namespace {

// Every host of the process and the file system threads share one handle:
// opening the file once keeps the lines of one instance from being cut off
// by another instance's truncating open.
class LogFile {
 public:
  LogFile() : file_(INVALID_HANDLE_VALUE), users_(0) {}
  ~LogFile() { Close(); }

  bool Write(int level, const std::string& message, bool lowFolder) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string line = FormatLogLine(now, level, message);
    if (line.empty()) return false;
    HostLock::Guard guard(lock_);
    if (file_ == INVALID_HANDLE_VALUE) {
      // Only a session may open the file, as every opening starts it afresh.
      if (users_ == 0 || !Open(lowFolder)) return false;
    }
    DWORD written = 0;
    if (!WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
      return false;
    }
    // WriteFile hands the line to the system at once, so a crash loses
    // nothing; forcing it to disk as well would cost a disk write per line.
    return true;
  }

  void AddUser() {
    HostLock::Guard guard(lock_);
    ++users_;
  }

  void ReleaseUser() {
    HostLock::Guard guard(lock_);
    if (users_ > 0 && --users_ == 0) Close();
  }

  std::string CurrentPath() {
    HostLock::Guard guard(lock_);
    return file_ == INVALID_HANDLE_VALUE ? std::string() : path_;
  }

#ifdef VELMOR_GAMEHOST_TEST_SEAMS
  void SetShellFolders(const std::string& localAppData, const std::string& internetCache) {
    HostLock::Guard guard(lock_);
    localAppDataOverride_ = localAppData;
    internetCacheOverride_ = internetCache;
  }
#endif

 private:
  static bool EndsInSeparator(const std::wstring& text) {
    return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
  }

  // The log is opened by its UTF-16 path: it can then say why a product
  // found no data folder when the user's folder has no ANSI name.
  bool LogShellFolder(int csidl, std::wstring* folder) {
#ifdef VELMOR_GAMEHOST_TEST_SEAMS
    const std::string& override =
        csidl == CSIDL_INTERNET_CACHE ? internetCacheOverride_ : localAppDataOverride_;
    if (!override.empty()) {
      *folder = AnsiToWide(override);
      return true;
    }
#endif
    return WideShellFolder(csidl, folder);
  }

  bool BaseFolder(bool lowFolder, std::wstring* base) {
    if (!LogShellFolder(lowFolder ? CSIDL_INTERNET_CACHE : CSIDL_LOCAL_APPDATA, base)) {
      return false;
    }
    if (lowFolder) {
      if (!EndsInSeparator(*base)) *base += L'\\';
      *base += L"Low";
      CreateDirectoryW(base->c_str(), nullptr);
    }
    if (!EndsInSeparator(*base)) *base += L'\\';
    return true;
  }

  bool Open(bool lowFolder) {
    std::wstring path;
    if (!BaseFolder(lowFolder, &path)) return false;
    path += L"dorvgame";
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\kvtplayer";
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\kvtplayer.log";
    // Every opening starts the file afresh: the first line of a session
    // after every host of the process let go begins a new log.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    file_ = file;
    path_ = WideToAnsi(path);
    return true;
  }

  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) {
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    }
  }

  HostLock lock_;
  HANDLE file_;
  int users_;
  std::string path_;
#ifdef VELMOR_GAMEHOST_TEST_SEAMS
  std::string localAppDataOverride_;
  std::string internetCacheOverride_;
#endif
};

// Constructed as the library loads, before any host or thread can reach it.
// Not a function-local static: its guard would make the C++ runtime create a
// mutex at every load of the library that no unload frees.
LogFile theLog;

}  // namespace

namespace PluginLog {

bool Write(int level, const std::string& message, bool lowFolder) {
  return theLog.Write(level, message, lowFolder);
}

void AddUser() { theLog.AddUser(); }
void ReleaseUser() { theLog.ReleaseUser(); }
std::string CurrentPath() { return theLog.CurrentPath(); }
#ifdef VELMOR_GAMEHOST_TEST_SEAMS
void SetShellFoldersForTesting(const std::string& localAppData, const std::string& internetCache) {
  theLog.SetShellFolders(localAppData, internetCache);
}
#endif

}  // namespace PluginLog
