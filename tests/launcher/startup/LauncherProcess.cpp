/*
 * Helpers for tests that run a launcher as a separate process: folder paths, a search for its main
 * window, ownership of its process handle and a check of its log's line structure. A
 * LauncherProcess gets its handle either from CreateProcessW or by opening the process that owns a
 * window; Ok() is false when either step fails. The destructor terminates a process still running
 * with code 99 before closing the handle. LogLinesAreWhole relies on HasLinePrefix both for the
 * log's start and for every tag it finds.
 */
#include "LauncherProcess.h"

#include <shlobj.h>

#include <cctype>

#include "FileText.h"

namespace LauncherTests {

namespace {

// Passed to VisitWindow through EnumWindows' LPARAM: processId is the input, where 0 accepts any
// owner, and found is the output, left null when nothing matches.
struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM data) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  // The zeroed 64-character buffer and the limit of 63 keep the class name terminated.
  GetClassNameW(window, name, 63);
  if ((search->processId == 0 || owner == search->processId) &&
      std::wstring(name) == L"VelMorClient") {
    search->found = window;
    // Returning FALSE stops the enumeration at the first matching window.
    return FALSE;
  }
  return TRUE;
}

// "2024/06/11-09:30:05<INF>: "
bool HasLinePrefix(const std::string& line) {
  // A 'd' matches any digit and every other character must match exactly; the 20 characters run
  // from the date up to and including '<'.
  const char* pattern = "dddd/dd/dd-dd:dd:dd<";
  // 26 is the 20 pattern characters plus a 6-character tag such as "INF>: ", the length of the
  // example above.
  if (line.size() < 26) return false;
  for (size_t i = 0; pattern[i] != '\0'; ++i) {
    if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                          : line[i] != pattern[i])
      return false;
  }
  const std::string tag = line.substr(20, 6);
  return tag == "INF>: " || tag == "WAR>: " || tag == "ERR>: ";
}

}  // namespace

std::wstring TestFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text = path;
  // With no backslash, find_last_of gives npos, npos + 1 wraps to 0, and the result is empty.
  return text.substr(0, text.find_last_of(L'\\') + 1);
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // The TRUE argument creates the folder if it is missing; on failure path stays empty, and so
  // does the result.
  SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE);
  std::wstring folder = path;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::wstring DataFolder(const std::wstring& product) {
  return ShellFolder(CSIDL_LOCAL_APPDATA) + L"dorvgame\\" + product + L"\\";
}

// The launcher may still be writing the file.
std::string ReadText(const std::wstring& path) { return FileText(path); }

HWND FindLauncherWindow(DWORD processId) {
  WindowSearch search{processId, nullptr};
  // EnumWindows visits only top-level windows, so only a top-level window can be found.
  EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

LauncherProcess::LauncherProcess(const std::wstring& program, const std::wstring& arguments,
                                 const std::wstring& folder) {
  // The program is quoted so that a path with spaces stays one argument; CreateProcessW may write
  // into its command line, so a writable buffer is passed.
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &info))
    return;
  // Only the thread's id is kept; its handle is not needed.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  threadId_ = info.dwThreadId;
}

LauncherProcess::LauncherProcess(HWND window) {
  // GetWindowThreadProcessId returns 0 for a window that does not exist, which leaves process_
  // null.
  threadId_ = GetWindowThreadProcessId(window, &processId_);
  if (threadId_ == 0) return;
  // SYNCHRONIZE serves the waits, PROCESS_QUERY_INFORMATION serves GetExitCodeProcess, and
  // PROCESS_TERMINATE serves the destructor.
  process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                         processId_);
}

LauncherProcess::~LauncherProcess() {
  if (process_ == nullptr) return;
  // A zero timeout tests whether the process still runs without blocking.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    // Waits up to 10 s for the termination to take effect before the handle is closed.
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(process_);
}

long LauncherProcess::ExitCode(DWORD timeoutMs) {
  // -2 also covers a process that was never started or opened, and a failed wait.
  if (process_ == nullptr || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -2;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<long>(code);
}

bool LogLinesAreWhole(const std::string& log, std::string* problem) {
  if (log.find('\0') != std::string::npos) {
    *problem = "a NUL byte at " + std::to_string(log.find('\0'));
    return false;
  }
  // An empty or one-byte log fails here as well.
  if (log.size() < 2 || log.compare(log.size() - 2, 2, "\r\n") != 0) {
    *problem = "the log does not end with CR LF";
    return false;
  }
  // Checks only the first 26 bytes, which form the first line's prefix.
  if (!HasLinePrefix(log)) {
    *problem = "the log does not begin with a line";
    return false;
  }
  // A message may hold line ends of its own (the file system logs request
  // heads), but a line's prefix only ever stands at the start of a line.
  for (const char* tag : {"<INF>: ", "<WAR>: ", "<ERR>: "}) {
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) {
      // 19 is the offset of '<' within a prefix, so start is where that line's timestamp would
      // begin; the at < 19 test comes first, so a wrapped start is never used.
      const size_t start = at - 19;
      if (at < 19 || (start > 0 && log.compare(start - 2, 2, "\r\n") != 0) ||
          !HasLinePrefix(log.substr(start, 26))) {
        // The excerpt starts up to 80 bytes before the tag, and substr shortens it at the log's
        // end.
        const size_t from = at < 80 ? 0 : at - 80;
        *problem = "a line's prefix inside another line: " + log.substr(from, 120);
        return false;
      }
    }
  }
  return true;
}

}  // namespace LauncherTests
