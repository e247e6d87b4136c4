/*
 * Carries out the shared test helpers. The recording log keeps every line under its own lock, and
 * each reader gets a copy, so tests can check lines that other threads logged. TempFolder makes a
 * uniquely named folder when built, and RemoveTree deletes that folder with everything in it when
 * the object ends. StartProgram starts a program from the test binary's folder, and RunProgram
 * waits on the handle it returns and closes it. Whole-file reads and writes report failure as
 * false.
 */
#include "TestSupport.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace TestSupport {

void RecordingLog::Log(int level, const char* text) {
  FileSystem::ScopedLock guard(lock_);
  lines_.push_back(LogLine{level, text});
}

std::vector<LogLine> RecordingLog::Lines() {
  FileSystem::ScopedLock guard(lock_);
  // Returns a copy, so a caller can loop over it while other threads go on logging.
  return lines_;
}

std::vector<std::string> RecordingLog::Texts() {
  FileSystem::ScopedLock guard(lock_);
  std::vector<std::string> texts;
  for (const LogLine& line : lines_) texts.push_back(line.text);
  return texts;
}

bool RecordingLog::Contains(const std::string& text) {
  FileSystem::ScopedLock guard(lock_);
  for (const LogLine& line : lines_)
    if (line.text == text) return true;
  return false;
}

void RecordingLog::Clear() {
  FileSystem::ScopedLock guard(lock_);
  lines_.clear();
}

void RemoveTree(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      // The listing includes "." and ".."; recursing into them would reach above the tree.
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileA fails on a read-only file, so its attributes are reset first.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  // Runs even when the search found nothing, so a missing folder just makes this call fail
  // quietly.
  RemoveDirectoryA(path.c_str());
}

TempFolder::TempFolder() {
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  static LONG counter = 0;
  char name[MAX_PATH];
  // Process id, a per-process counter and the tick count keep folders apart, both between objects
  // in one process and between test processes running side by side.
  snprintf(name, sizeof name, "%svelmortest_%lu_%ld_%lu", base, GetCurrentProcessId(),
           InterlockedIncrement(&counter), GetTickCount());
  path_ = name;
  CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::string TempFolder::File(const std::string& name) const { return path_ + "\\" + name; }

std::string Compressible(size_t n) {
  std::string s;
  while (s.size() < n) s += "all work and no play makes a dull package. ";
  s.resize(n);
  return s;
}

std::string Random(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    // Linear congruential step; the byte comes from bits 23 to 30 because the low bits of such a
    // generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return s;
}

HANDLE StartProgram(const std::string& fileName, const std::string& arguments,
                    std::string* failure) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    if (failure != nullptr) *failure = "cannot name the running test binary";
    return nullptr;
  }
  const std::string path(self, n);
  // When the path has no separator, npos + 1 wraps to 0 and the folder is empty.
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  const std::string command = "\"" + folder + fileName + "\" " + arguments;
  // A machine under load now and then refuses a process start for a moment
  // (out of resources, a busy wineserver): a few more tries with a growing
  // pause tell that apart from a program that cannot start at all.
  std::string errors;
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    // CreateProcessA may write into the command line, so each attempt gets a fresh writable copy.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
      CloseHandle(info.hThread);
      if (attempt > 1) std::fprintf(stderr, "%s started at attempt %d after: %s\n",
                                    fileName.c_str(), attempt, errors.c_str());
      return info.hProcess;
    }
    const DWORD error = GetLastError();
    errors += (errors.empty() ? "" : ", ") + std::string("attempt ") + std::to_string(attempt) +
              " error " + std::to_string(error);
    std::fprintf(stderr, "CreateProcess of %s failed, attempt %d of %d, error %lu\n",
                 fileName.c_str(), attempt, kStartAttempts, error);
    // Pauses 100, 200 and then 300 ms between the four attempts, with no pause after the last one.
    if (attempt < kStartAttempts) Sleep(100u * static_cast<DWORD>(attempt));
  }
  if (failure != nullptr) *failure = "CreateProcess of " + command + " failed: " + errors;
  return nullptr;
}

int RunProgram(const std::string& fileName, const std::string& arguments) {
  HANDLE process = StartProgram(fileName, arguments);
  if (process == nullptr) return -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fwrite of zero bytes returns 0, which would look like a failure, so empty content skips the
  // check.
  const bool ok = bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, file) == 1;
  // A buffered write error may only show up when the file is closed.
  return fclose(file) == 0 && ok;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, n);
  // fread returns 0 both at end of file and on error; ferror tells the two apart.
  const bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

}  // namespace TestSupport
