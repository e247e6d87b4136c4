#include "GameHostTestSupport.h"

#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "PluginLog.h"
#include "TextConversion.h"

namespace GameHostTest {

std::string FormatValue(const ScriptValue& value) {
  char buffer[64];
  switch (value.type) {
    case ScriptType::Void: return "void";
    case ScriptType::Bool: return value.boolValue ? "true" : "false";
    case ScriptType::Int32: return std::to_string(value.int32Value);
    case ScriptType::UInt32: return std::to_string(value.uint32Value);
    case ScriptType::Float:
      std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value.floatValue));
      return buffer;
    case ScriptType::Text: return value.text;
    case ScriptType::WideText: return WideToUtf8(value.wideText);
  }
  return "?";
}

void RecordingOwner::FirePageEvent(int number, const char* name, const ScriptValue* args,
                                   size_t count) {
  std::string text = name;
  if (count > 0) {
    text += '(';
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) text += ',';
      text += FormatValue(args[i]);
    }
    text += ')';
  }
  events.push_back(text);
  numbers.push_back(number);
  if (listener) listener(name);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string ProductFolder(const std::string& product) {
  return TestFixtures::ProductDataFolder(product);
}

void RemoveFolder(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  if (base.empty()) return;
  // The host makes a product's folder the working directory when it loads
  // the game, and a working directory cannot be removed.
  char current[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
  if (length > 0 && length < MAX_PATH && _strnicmp(current, base.c_str(), base.size()) == 0 &&
      (current[base.size()] == '\0' || current[base.size()] == '\\')) {
    SetCurrentDirectoryA(ProgramFolder().c_str());
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = base + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(base.c_str());
}

bool ReadFile(const std::string& path, std::string* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
  std::fclose(file);
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool InstallSampleGame(const std::string& folder, const std::string& variant,
                       const std::string& ini, const std::string& target) {
  SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
  std::string source = ProgramFolder() + "sample_" + variant + ".dll";
  if (!CopyFileA(source.c_str(), (folder + target).c_str(), FALSE)) return false;
  return WriteFile(folder + "samplegame.ini", ini) && WriteFile(folder + "samplegame.log", "");
}

std::vector<std::string> SampleLog(const std::string& folder) {
  std::string text;
  std::vector<std::string> lines;
  if (!ReadFile(folder + "samplegame.log", &text)) return lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool SampleLogHas(const std::string& folder, const std::string& line) {
  for (const std::string& entry : SampleLog(folder)) {
    if (entry == line) return true;
  }
  return false;
}

::testing::AssertionResult GameStoppedAndUnloaded(const std::string& folder) {
  if (GetModuleHandleA((folder + "game.dll").c_str()) != nullptr) {
    return ::testing::AssertionFailure() << "game.dll is still mapped";
  }
  std::vector<std::string> log = SampleLog(folder);
  int exits = 0;
  for (const std::string& line : log) exits += line == "Exit";
  if (exits != 1) return ::testing::AssertionFailure() << "the game exited " << exits << " times";
  if (log.empty() || log.back() != "Unload") {
    return ::testing::AssertionFailure() << "the game's log does not end with its unloading";
  }
  return ::testing::AssertionSuccess();
}

std::string SampleParam(const std::string& folder, const std::string& field) {
  std::string prefix = "param." + field + "=";
  for (const std::string& entry : SampleLog(folder)) {
    if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
  }
  return std::string();
}

namespace {

// The private log folder goes at the very end of the process: the plug-in
// log keeps its file open until the process's static objects end (a line
// written after the last host let go opens it again), and a folder cannot
// be removed while a file in it is open. Made before every other static
// object, this one ends after them.
struct PrivateLogFolder {
  ~PrivateLogFolder() {
    if (!path.empty()) RemoveFolder(path);
  }
  std::string path;
};
PrivateLogFolder privateLog __attribute__((init_priority(101)));

}  // namespace

void UsePrivateLogFolder() {
  if (privateLog.path.empty()) {
    // Wine hands process ids out again, so the id alone would name a folder
    // that an earlier test process may have left a log in: the time of this
    // start makes it new.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    char name[96];
    std::snprintf(name, sizeof name, "gamehost_log_%lu_%08lx%08lx", GetCurrentProcessId(),
                  now.dwHighDateTime, now.dwLowDateTime);
    privateLog.path = std::string(temp) + name;
    CreateDirectoryA(privateLog.path.c_str(), nullptr);
    CreateDirectoryA(PrivateLocalAppData().c_str(), nullptr);
    CreateDirectoryA(PrivateInternetCache().c_str(), nullptr);
  }
  PluginLog::SetShellFoldersForTesting(PrivateLocalAppData(), PrivateInternetCache());
}

std::string PrivateLocalAppData() { return privateLog.path + "\\local"; }
std::string PrivateInternetCache() { return privateLog.path + "\\cache"; }

std::string PluginLogText() {
  std::string text;
  ReadFile(PrivateLocalAppData() + "\\dorvgame\\kvtplayer\\kvtplayer.log", &text);
  return text;
}

std::string UniqueProduct(const char* stem) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("ghtest_") + stem;
  if (info != nullptr) name += std::string("_") + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // A product name that names a folder is at most 80 letters long: a longer
  // test name is cut, and a hash of it keeps the name unique.
  const size_t kKept = 48;
  if (name.size() > kKept) {
    uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    name = name.substr(0, kKept) + "_" + hex;
  }
  return name + "_" + std::to_string(GetCurrentProcessId());
}

}  // namespace GameHostTest
