/*
 * Runs npbrowser.exe from the test binary's folder as a child process and returns its exit code
 * with everything it wrote to standard output and standard error. RunBrowser writes the script to
 * a temporary file, passes the plug-in path, the script path and any extra arguments, and deletes
 * the script afterwards. RunBrowserWith puts the output file in the test folder instead. Both go
 * through RunProgram, which waits for the child, ends it at the timeout, then reads and deletes
 * the output file.
 */
#include "BrowserRun.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// With 0 as the unique number, GetTempFileNameA creates an empty file under a fresh name, which
// the caller then overwrites.
std::string TempFile(const char* prefix) {
  char folder[MAX_PATH] = {};
  char path[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, prefix, 0, path);
  return path;
}

// Closes the handle when it leaves scope; a failed CreateFileA gives INVALID_HANDLE_VALUE, which
// is skipped.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::string TestFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // With no separator, find_last_of gives npos, npos + 1 wraps to 0, and the result is the empty
  // string.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

namespace {

// Runs command with its output into outputPath; waits up to timeoutMs.
BrowserRun RunProgram(std::string command, const std::string& outputPath, unsigned timeoutMs) {
  // The exit code stays -1 when the browser could not start or was ended at the timeout.
  BrowserRun run = {-1, ""};
  // The output handle must be inheritable, and CreateProcessA passes TRUE, so the child can write
  // through it.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  {
    // This block closes the parent's handle before the file is read back and deleted.
    Handle output(CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    const std::string folder = TestFolder();
    // CreateProcessA may write into the command-line buffer, so command is taken by value and
    // passed as a mutable pointer; the child starts in the test folder.
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                       &startup, &process)) {
      Handle processHandle(process.hProcess);
      Handle threadHandle(process.hThread);
      if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.exitCode = static_cast<int>(code);
      } else {
        TerminateProcess(process.hProcess, 99);
        run.output = "(the browser did not end in time)\n";
      }
    } else {
      run.output = "(cannot start the browser)\n";
    }
  }
  std::ifstream file(outputPath, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // Any note about failing to start or timing out comes before the browser's own text.
  run.output += text.str();
  file.close();
  DeleteFileA(outputPath.c_str());
  return run;
}

std::string BrowserCommand(const std::string& arguments) {
  return "\"" + TestFolder() + "npbrowser.exe\" " + arguments;
}

}  // namespace

BrowserRun RunBrowser(const std::string& script, const std::string& extraArguments,
                      const std::string& plugin) {
  const std::string scriptPath = TempFile("nps");
  {
    std::ofstream file(scriptPath, std::ios::binary);
    file << script;
  }
  // The command is "<folder>npbrowser.exe" "<folder><plugin>" "<script>" followed by the extra
  // arguments; 120000 ms is two minutes.
  BrowserRun run = RunProgram(
      BrowserCommand("\"" + TestFolder() + plugin + "\" \"" + scriptPath + "\" " + extraArguments),
      TempFile("npo"), 120000);
  DeleteFileA(scriptPath.c_str());
  return run;
}

BrowserRun RunBrowserWith(const std::string& arguments, unsigned timeoutMs) {
  char path[MAX_PATH] = {};
  GetTempFileNameA(TestFolder().c_str(), "npo", 0, path);
  return RunProgram(BrowserCommand(arguments), path, timeoutMs);
}
