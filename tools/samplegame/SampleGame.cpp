// A stand-in for "game.dll" that hosts load in tests and in the demo. It
// exports the entry points of GameLibrary.h (game_initonly.dll only Init,
// game_nostep.dll all but DoInitStep, game_noinit.dll lacks Init), does what
// a setting file beside it says, and logs every call.
//
// Setting file "samplegame.ini" beside the library, one "key=value" a line,
// every key optional:
//   init_result=N         result of Init (default 0)
//   init_pending=0|1      whether Init asks for initialisation steps (default 0)
//   step.K=R,S,A,P        the K-th DoInitStep (K from 1): result R, succeeded S,
//                         aborted A, progress P (a float); after the last
//                         scripted step a step succeeds with result 0
//   step_ms=N             each DoInitStep takes N milliseconds, as a game
//                         loading its resources would (default 0)
//   init_pump_ms=N        Init pumps the thread's messages for N
//                         milliseconds, as a game with a loading window does
//   step_fire=E|P         each DoInitStep raises game event E with parameter
//                         P before it writes its answers
//   exit_fire=E|P         Exit raises game event E with parameter P
//   exit_pump_ms=N        Exit then pumps the thread's messages for N
//                         milliseconds, as a game does that waits for its
//                         own threads or shows a closing window
//   activate_fire=E|P     Activate raises game event E with parameter P
//   activate_exit=T       Activate raises the exit callback with text T
//   activate_context=right|wrong|zero  context handed to those callbacks
//   activate_host=right|null           host handed to those callbacks
//   activate_times=N      how many Activate calls raise them (default 1)
//   activate_thread=0|1   Activate raises them from a thread of its own and
//                         waits for it (default 0: from the caller's thread)
//   activate_stack_left_kb=N  Activate raises them from deep down its
//                         thread's stack, with about N KB of it left, as a
//                         game deep in a recursion of its own does
//   windowproc_fire_on=M  WindowProc raises activate_fire for message M (decimal)
//   ownwindow_fire=E|P    Run makes a window of the game's own and posts it a
//                         message, on which that window's procedure raises
//                         game event E with parameter P: a callback from the
//                         game's own code, outside any call of the host's
//   ownwindow_pump_ms=N   that procedure then pumps the thread's messages
//                         for N milliseconds, a modal loop of the game's own
//                         (also without ownwindow_fire: the window is made
//                         and the loop runs, with no event before it)
//   ownwindow_pump_fire=E|P  that loop raises game event E from the window's
//                         procedure once, on a message it posts itself
//   ownwindow_messagebox_ms=N  that procedure then shows a message box, which
//                         a timer procedure of the game's closes after N
//                         milliseconds
//   ownwindow_after_ms=N  the window gets that message from a timer of its
//                         own N milliseconds after Run, not posted at once
//   ownwindow_fire_frame=N  that procedure raises the event from a function
//                         of its own that keeps N bytes on the stack, as a
//                         game that formats the event's text in a local
//                         buffer does (default 0: from the procedure)
//   windowproc_result=N   result of WindowProc (default 0)
//   timerproc_ms=N        Run starts a timer of the thread with a timer
//                         procedure of the game's, every N milliseconds; it
//                         does some work of the game's (work_depth)
//   hook=getmessage|callwndproc  Run installs a hook of that kind on the
//                         thread, whose procedure does that work before it
//                         passes the message on
//   ownwindow_timer_ms=N  Run makes the game's own window (as ownwindow_fire
//                         does), which gets a timer every N milliseconds and
//                         does that work on it
//   work_depth=D          that work: D nested calls of the game's own, each
//                         with a small frame (default 8)
//   engine_pump_ms=N      Run loads "engine.dll" beside the library (the
//                         sample engine, SampleEngine.cpp) and has it run its
//                         loop for N milliseconds from its own window's
//                         procedure, calling back a tick function of the
//                         game's after each round; Exit closes the engine's
//                         window and frees the engine
//   engine_keep=0|1       Exit leaves the engine loaded, as a game does that
//                         never frees what it loaded (default 0)
//   engine_load=system|memory  the engine is loaded by the system's loader
//                         (default), or mapped by the game itself from its
//                         file, as games do that load libraries out of their
//                         own packages: then it is no module the system
//                         lists, and Exit unmaps it
//   engine_memory=plain   with engine_load=memory, the game maps the engine
//                         into memory that may be read and written but not
//                         executed, and lets the process run code from such
//                         memory (as a process without data execution
//                         prevention does, or a game whose packed code needs
//                         it) (default: executable memory)
//   engine_folder=F       the engine is loaded from folder F, relative to the
//                         library's (F ends in a backslash), as a runtime
//                         that a publisher's games share (default: the
//                         library's own folder)
//   draw=0|1              Activate paints the window solid red
//
// Log file "samplegame.log" beside the library, appended one line per event,
// texts as UTF-8:
//   Load / Unload                          the library was mapped / freed
//   Init                                   then one "param.<field>=<value>" line
//                                          per GameInitParams field; servers as
//                                          "param.updateServers=host:port,..."
//   DoInitStep result=R succeeded=S aborted=A progress=P
//   Run / Exit / DrawToDc / SetFireEventFunction / SetGameExitFunction
//   Activate flag=F
//   WindowProc message=M wParam=W lParam=L (decimal)
//   Callback fire|exit                     a callback was raised
//   OwnWindow fire / OwnWindow returned    the game's own window procedure
//                                          raises its event / returns
//   OwnWindow pump / OwnWindow pumped      it starts / ends pumping messages
//   OwnWindow pump fire                    it raises its event from the pump
//   OwnWindow message box / OwnWindow message box closed
//                                          it shows its message box / the box
//                                          was closed and MessageBox returned
//   Init pump / Init pumped                Init starts / ends pumping messages
//   Exit pump / Exit pumped                Exit starts / ends pumping messages
//   Engine pump / Engine pumped            the engine's loop starts / ends
//                                          (written by the engine)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

#include "GameLibrary.h"
#include "SampleEngine.h"

namespace {

HMODULE selfModule = nullptr;
const wchar_t kOwnWindowClass[] = L"SampleGameOwnWindow";
const UINT kOwnWindowFire = WM_APP + 1;
const UINT kOwnWindowPumpFire = WM_APP + 2;
const UINT_PTR kOwnWindowTimer = 1;
const UINT_PTR kOwnWindowWorkTimer = 2;

struct GameState {
  GameInitParams params;
  HWND window;
  void* host;
  FireEventCallback* fire;
  GameExitCallback* exitCallback;
  int stepNumber;
  int activations;
  HWND ownWindow;
  UINT_PTR threadTimer;
  HHOOK hook;
  HMODULE engine;
  long ticks;
};

GameState state;
std::map<std::string, std::string> settings;

std::string SelfFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(selfModule, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  std::string folder(path, length);
  size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

void LogLine(const std::string& line) {
  std::string path = SelfFolder() + "samplegame.log";
  FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

std::string Utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
  result.resize(static_cast<size_t>(length - 1));
  return result;
}

void LoadSettings() {
  settings.clear();
  std::string path = SelfFolder() + "samplegame.ini";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    settings[text.substr(0, equals)] = text.substr(equals + 1);
  }
  std::fclose(file);
}

std::string Setting(const char* key, const char* fallback) {
  auto found = settings.find(key);
  return found == settings.end() ? std::string(fallback) : found->second;
}

long SettingNumber(const char* key, long fallback) {
  auto found = settings.find(key);
  return found == settings.end() ? fallback : std::strtol(found->second.c_str(), nullptr, 10);
}

std::wstring Wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &result[0], length);
  result.resize(static_cast<size_t>(length - 1));
  return result;
}

void* CallbackContext(void* context) {
  std::string choice = Setting("activate_context", "right");
  if (choice == "zero") return nullptr;
  if (choice == "wrong") return static_cast<char*>(context) + 1;
  return context;
}

void* CallbackHost() { return Setting("activate_host", "right") == "null" ? nullptr : state.host; }

void RaiseFire(void* context, const char* key = "activate_fire") {
  std::string fire = Setting(key, "");
  if (fire.empty() || state.fire == nullptr) return;
  size_t bar = fire.find('|');
  std::wstring name = Wide(fire.substr(0, bar));
  std::wstring param = bar == std::string::npos ? std::wstring() : Wide(fire.substr(bar + 1));
  LogLine("Callback fire");
  state.fire(CallbackContext(context), name.c_str(), param.c_str(), CallbackHost());
}

void RaiseExit(void* context) {
  std::string text = Setting("activate_exit", "");
  if (text.empty() || state.exitCallback == nullptr) return;
  std::wstring wide = Wide(text);
  LogLine("Callback exit");
  state.exitCallback(CallbackContext(context), wide.c_str(), CallbackHost());
}

DWORD WINAPI RaiseCallbacks(void* gameContext) {
  RaiseFire(gameContext);
  RaiseExit(gameContext);
  return 0;
}

// Raises the callbacks with about left bytes of the thread's stack below the
// frame that raises them.
__attribute__((noinline)) void RaiseCallbacksDeepDown(void* gameContext, long left) {
  volatile char marker = 0;
  MEMORY_BASIC_INFORMATION stack;
  if (VirtualQuery(const_cast<char*>(&marker), &stack, sizeof stack) == 0) return;
  const uintptr_t here = reinterpret_cast<uintptr_t>(&marker);
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(stack.AllocationBase);
  if (here - bottom <= static_cast<uintptr_t>(left) + 4096) return;
  const size_t used = here - bottom - static_cast<size_t>(left);
  volatile char* area = static_cast<volatile char*>(__builtin_alloca(used));
  // The area is touched from the top down, page by page, as a recursion
  // would grow the stack.
  for (size_t offset = used; offset >= 4096; offset -= 4096) area[offset - 1] = 0;
  area[0] = 0;
  RaiseCallbacks(gameContext);
  area[0] = 1;
}

// A modal loop of the game's own: every message of the thread is dispatched
// from here, the host's timers too.
void PumpFor(long milliseconds) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(milliseconds)) DispatchWaitingMessages();
}

// The same run from the game's window procedure.
void PumpMessages(HWND window, long milliseconds) {
  LogLine("OwnWindow pump");
  if (!Setting("ownwindow_pump_fire", "").empty()) PostMessageW(window, kOwnWindowPumpFire, 0, 0);
  PumpFor(milliseconds);
  LogLine("OwnWindow pumped");
}

// The frame stays live across the callback: the buffer is written before and
// after it.
__attribute__((noinline)) void RaiseFireFromFrame(const char* key, long bytes) {
  volatile char* buffer = static_cast<volatile char*>(__builtin_alloca(bytes));
  buffer[0] = 1;
  RaiseFire(&state, key);
  buffer[0] = 0;
}

const wchar_t kMessageBoxTitle[] = L"Sample game";

BOOL CALLBACK CloseMessageBox(HWND window, LPARAM) {
  wchar_t name[16] = {};
  wchar_t title[32] = {};
  GetClassNameW(window, name, 16);
  GetWindowTextW(window, title, 32);
  if (std::wcscmp(name, L"#32770") == 0 && std::wcscmp(title, kMessageBoxTitle) == 0) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

// A timer procedure of the game's: its code runs from whichever loop
// dispatches the timer, the message box's own.
void CALLBACK MessageBoxTimeUp(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  EnumThreadWindows(GetCurrentThreadId(), &CloseMessageBox, 0);
}

void ShowMessageBox(long milliseconds) {
  LogLine("OwnWindow message box");
  SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), &MessageBoxTimeUp);
  MessageBoxW(nullptr, L"A message of the game's", kMessageBoxTitle, MB_OK);
  LogLine("OwnWindow message box closed");
}

// Some work of the game's own: nested calls, each of which leaves its return
// address and a small frame on the stack.
__attribute__((noinline, noclone)) int Work(long depth) {
  volatile char frame[48];
  frame[0] = static_cast<char>(depth);
  if (depth <= 1) return static_cast<int>(GetTickCount() & 1) + frame[0];
  return Work(depth - 1) + frame[0];
}

void DoWork() { Work(SettingNumber("work_depth", 8)); }

void CALLBACK WorkTimerProc(HWND, UINT, UINT_PTR, DWORD) { DoWork(); }

LRESULT CALLBACK WorkHookProc(int code, WPARAM wParam, LPARAM lParam) {
  DoWork();
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// What the engine calls after each round of its loop. Its tick calls
// nothing, so it leaves no return address of the game's on the stack; the
// engine holds the object, which lies in the game's data.
class EngineClient : public SampleEngineClient {
 public:
  void Tick() override { ++state.ticks; }
  const char* LogFolder() override {
    folder_ = SelfFolder();
    return folder_.c_str();
  }

 private:
  std::string folder_;
};

EngineClient engineClient;

// Lets the process run code from memory that may only be read and written:
// data execution prevention off, as it is in a process that never opted in.
void AllowCodeInPlainMemory() {
  typedef LONG(WINAPI * SetInformation)(HANDLE, ULONG, void*, ULONG);
  const ULONG kExecuteFlags = 0x22;
  const ULONG kExecuteEnable = 0x2;
  auto set = reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationProcess")));
  ULONG flags = kExecuteEnable;
  if (set != nullptr) set(GetCurrentProcess(), kExecuteFlags, &flags, sizeof flags);
}

// A library mapped by the game itself, as a loader of libraries kept in the
// game's own packages does: its image is laid out in memory of the game's,
// relocated, its imports bound and its entry point called. The system's
// loader never hears of it.
class MemoryLibrary {
 public:
  static MemoryLibrary* Load(const std::string& path) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return nullptr;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes.data() + dos->e_lfanew);
    const SIZE_T size = nt->OptionalHeader.SizeOfImage;
    const bool plain = Setting("engine_memory", "") == "plain";
    if (plain) AllowCodeInPlainMemory();
    auto* base = static_cast<unsigned char*>(VirtualAlloc(
        nullptr, size, MEM_RESERVE | MEM_COMMIT, plain ? PAGE_READWRITE : PAGE_EXECUTE_READWRITE));
    if (base == nullptr) return nullptr;
    std::memcpy(base, bytes.data(), nt->OptionalHeader.SizeOfHeaders);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
      const size_t raw = std::min<size_t>(section->SizeOfRawData, section->Misc.VirtualSize);
      if (raw > 0) {
        std::memcpy(base + section->VirtualAddress, bytes.data() + section->PointerToRawData, raw);
      }
    }
    MemoryLibrary* library = new MemoryLibrary(base);
    if (!library->Relocate(nt->OptionalHeader.ImageBase) || !library->BindImports()) {
      library->Free();
      return nullptr;
    }
    auto entry = reinterpret_cast<BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID)>(
        base + library->Headers()->OptionalHeader.AddressOfEntryPoint);
    if (!entry(reinterpret_cast<HINSTANCE>(base), DLL_PROCESS_ATTACH, nullptr)) {
      library->Free();
      return nullptr;
    }
    return library;
  }

  void* Export(const char* name) const {
    const IMAGE_DATA_DIRECTORY& directory =
        Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.Size == 0) return nullptr;
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base_ + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base_ + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base_ + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const DWORD*>(base_ + exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
      if (std::strcmp(reinterpret_cast<const char*>(base_ + names[i]), name) == 0) {
        return base_ + functions[ordinals[i]];
      }
    }
    return nullptr;
  }

  // Detaches the library and unmaps it.
  void Unload() {
    auto entry = reinterpret_cast<BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID)>(
        base_ + Headers()->OptionalHeader.AddressOfEntryPoint);
    entry(reinterpret_cast<HINSTANCE>(base_), DLL_PROCESS_DETACH, nullptr);
    Free();
  }

 private:
  explicit MemoryLibrary(unsigned char* base) : base_(base) {}

  const IMAGE_NT_HEADERS* Headers() const {
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base_ + reinterpret_cast<const IMAGE_DOS_HEADER*>(base_)->e_lfanew);
  }

  bool Relocate(uintptr_t preferred) {
    const uintptr_t delta = reinterpret_cast<uintptr_t>(base_) - preferred;
    const IMAGE_DATA_DIRECTORY& directory =
        Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (delta == 0) return true;
    if (directory.Size == 0) return false;
    const unsigned char* at = base_ + directory.VirtualAddress;
    const unsigned char* end = at + directory.Size;
    while (at < end) {
      const auto* block = reinterpret_cast<const IMAGE_BASE_RELOCATION*>(at);
      if (block->SizeOfBlock < sizeof *block) break;
      const auto* entries = reinterpret_cast<const WORD*>(block + 1);
      const size_t count = (block->SizeOfBlock - sizeof *block) / sizeof(WORD);
      for (size_t i = 0; i < count; ++i) {
        unsigned char* target = base_ + block->VirtualAddress + (entries[i] & 0xfff);
        switch (entries[i] >> 12) {
          case IMAGE_REL_BASED_HIGHLOW:
            *reinterpret_cast<DWORD*>(target) += static_cast<DWORD>(delta);
            break;
          case IMAGE_REL_BASED_DIR64:
            *reinterpret_cast<ULONGLONG*>(target) += static_cast<ULONGLONG>(delta);
            break;
          default:
            break;
        }
      }
      at += block->SizeOfBlock;
    }
    return true;
  }

  bool BindImports() {
    const IMAGE_DATA_DIRECTORY& directory =
        Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.Size == 0) return true;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base_ + directory.VirtualAddress);
         import->Name != 0; ++import) {
      HMODULE module = LoadLibraryA(reinterpret_cast<const char*>(base_ + import->Name));
      if (module == nullptr) return false;
      auto* lookup = reinterpret_cast<IMAGE_THUNK_DATA*>(
          base_ + (import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk
                                                   : import->FirstThunk));
      auto* bound = reinterpret_cast<IMAGE_THUNK_DATA*>(base_ + import->FirstThunk);
      for (; lookup->u1.AddressOfData != 0; ++lookup, ++bound) {
        FARPROC function;
        if (IMAGE_SNAP_BY_ORDINAL(lookup->u1.Ordinal)) {
          function = GetProcAddress(
              module, reinterpret_cast<const char*>(IMAGE_ORDINAL(lookup->u1.Ordinal)));
        } else {
          const auto* byName =
              reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base_ + lookup->u1.AddressOfData);
          function = GetProcAddress(module, reinterpret_cast<const char*>(byName->Name));
        }
        if (function == nullptr) return false;
        bound->u1.Function = reinterpret_cast<uintptr_t>(function);
      }
    }
    return true;
  }

  void Free() {
    VirtualFree(base_, 0, MEM_RELEASE);
    delete this;
  }

  unsigned char* base_;
};

MemoryLibrary* memoryEngine = nullptr;

void* EngineExport(const char* name) {
  if (memoryEngine != nullptr) return memoryEngine->Export(name);
  if (state.engine == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(state.engine, name));
}

void StartEngine(long milliseconds) {
  const std::string path = SelfFolder() + Setting("engine_folder", "") + "engine.dll";
  if (Setting("engine_load", "system") == "memory") {
    if (memoryEngine == nullptr) memoryEngine = MemoryLibrary::Load(path);
  } else if (state.engine == nullptr) {
    state.engine = LoadLibraryA(path.c_str());
  }
  auto start = reinterpret_cast<SampleEngineStart>(EngineExport("SampleEngine_Start"));
  if (start != nullptr) start(&engineClient, milliseconds);
}

void StopEngine() {
  auto stop = reinterpret_cast<SampleEngineStop>(EngineExport("SampleEngine_Stop"));
  if (stop != nullptr) stop();
  if (SettingNumber("engine_keep", 0) == 0) {
    if (memoryEngine != nullptr) memoryEngine->Unload();
    if (state.engine != nullptr) FreeLibrary(state.engine);
  }
  memoryEngine = nullptr;
  state.engine = nullptr;
}

LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kOwnWindowWorkTimer) {
    DoWork();
    return 0;
  }
  if (message == kOwnWindowPumpFire) {
    LogLine("OwnWindow pump fire");
    RaiseFire(&state, "ownwindow_pump_fire");
    return 0;
  }
  if (message == WM_TIMER && wParam == kOwnWindowTimer) {
    KillTimer(window, kOwnWindowTimer);
  } else if (message != kOwnWindowFire) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (!Setting("ownwindow_fire", "").empty()) {
    LogLine("OwnWindow fire");
    const long frameBytes = SettingNumber("ownwindow_fire_frame", 0);
    if (frameBytes > 0) {
      RaiseFireFromFrame("ownwindow_fire", frameBytes);
    } else {
      RaiseFire(&state, "ownwindow_fire");
    }
  }
  const long pumpMilliseconds = SettingNumber("ownwindow_pump_ms", 0);
  if (pumpMilliseconds > 0) PumpMessages(window, pumpMilliseconds);
  const long boxMilliseconds = SettingNumber("ownwindow_messagebox_ms", 0);
  if (boxMilliseconds > 0) ShowMessageBox(boxMilliseconds);
  LogLine("OwnWindow returned");
  return 0;
}

void OpenOwnWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &OwnWindowProc;
  windowClass.hInstance = selfModule;
  windowClass.lpszClassName = kOwnWindowClass;
  RegisterClassW(&windowClass);
  state.ownWindow = CreateWindowExW(0, kOwnWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, selfModule, nullptr);
  if (state.ownWindow == nullptr) return;
  const long workMilliseconds = SettingNumber("ownwindow_timer_ms", 0);
  if (workMilliseconds > 0) {
    SetTimer(state.ownWindow, kOwnWindowWorkTimer, static_cast<UINT>(workMilliseconds), nullptr);
  }
  const long afterMilliseconds = SettingNumber("ownwindow_after_ms", 0);
  if (afterMilliseconds > 0) {
    SetTimer(state.ownWindow, kOwnWindowTimer, static_cast<UINT>(afterMilliseconds), nullptr);
  } else {
    PostMessageW(state.ownWindow, kOwnWindowFire, 0, 0);
  }
}

// The window and its class go with the game: the procedure is the library's.
void CloseOwnWindow() {
  if (state.ownWindow == nullptr) return;
  DestroyWindow(state.ownWindow);
  state.ownWindow = nullptr;
  UnregisterClassW(kOwnWindowClass, selfModule);
}

void LogParams(const GameInitParams* p) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "param.moduleHandle=%p", static_cast<void*>(p->moduleHandle));
  LogLine(buffer);
  std::snprintf(buffer, sizeof buffer, "param.window=%p", static_cast<void*>(p->window));
  LogLine(buffer);
  std::snprintf(buffer, sizeof buffer, "param.host=%p", p->host);
  LogLine(buffer);
  LogLine("param.productName=" + Utf8(p->productName));
  LogLine("param.productNameLength=" +
          std::to_string(p->productName != nullptr ? wcslen(p->productName) : 0));
  LogLine("param.maxUpdateThreadCount=" + std::to_string(p->maxUpdateThreadCount));
  LogLine("param.maxPackageSize=" + std::to_string(p->maxPackageSize));
  LogLine("param.maxDeltaPackageSize=" + std::to_string(p->maxDeltaPackageSize));
  std::string servers;
  for (const UpdateServerNodeW* node = p->updateServers; node != nullptr; node = node->next) {
    if (!servers.empty()) servers += ',';
    servers += Utf8(node->host) + ":" + std::to_string(node->port);
  }
  LogLine("param.updateServers=" + servers);
  LogLine("param.runParams=" + Utf8(p->runParams));
  LogLine("param.dataFolder=" + Utf8(p->dataFolder));
  LogLine("param.dataFolderLength=" +
          std::to_string(p->dataFolder != nullptr ? wcslen(p->dataFolder) : 0));
  LogLine("param.hostModulePath=" + Utf8(p->hostModulePath));
  LogLine("param.dataFolderKind=" + std::to_string(p->dataFolderKind));
  LogLine("param.hostFlag1=" + std::to_string(p->hostFlag1));
  LogLine("param.hostFlag2=" + std::to_string(p->hostFlag2));
  LogLine("param.updateEnabled=" + std::to_string(p->updateEnabled));
  LogLine("param.publishVersion=" + std::to_string(p->publishVersion));
}

}  // namespace

extern "C" {

int32_t DorvGameClient_Init(const GameInitParams* params, int32_t* initPending,
                            void** gameContext) {
  LoadSettings();
  LogLine("Init");
  state = GameState();
  if (params != nullptr) {
    LogParams(params);
    state.params = *params;
    state.window = params->window;
    state.host = params->host;
  }
  const long pumpMilliseconds = SettingNumber("init_pump_ms", 0);
  if (pumpMilliseconds > 0) {
    LogLine("Init pump");
    PumpFor(pumpMilliseconds);
    LogLine("Init pumped");
  }
  *initPending = SettingNumber("init_pending", 0) != 0 ? 1 : 0;
  *gameContext = &state;
  return static_cast<int32_t>(SettingNumber("init_result", 0));
}

int32_t DorvGameClient_DoInitStep(void* gameContext, int32_t* aborted, int32_t* succeeded,
                                  float* progress) {
  ++state.stepNumber;
  const long stepMilliseconds = SettingNumber("step_ms", 0);
  if (stepMilliseconds > 0) Sleep(static_cast<DWORD>(stepMilliseconds));
  RaiseFire(gameContext, "step_fire");
  std::string step = Setting(("step." + std::to_string(state.stepNumber)).c_str(), "0,1,0,1");
  long result = 0, ok = 0, abort = 0;
  float value = 0.0f;
  if (std::sscanf(step.c_str(), "%ld,%ld,%ld,%f", &result, &ok, &abort, &value) == 4) {
    *succeeded = static_cast<int32_t>(ok);
    *aborted = static_cast<int32_t>(abort);
    *progress = value;
  }
  char line[160];
  std::snprintf(line, sizeof line, "DoInitStep result=%ld succeeded=%ld aborted=%ld progress=%g",
                result, ok, abort, static_cast<double>(value));
  LogLine(line);
  return static_cast<int32_t>(result);
}

void DorvGameClient_Run(void*) {
  LogLine("Run");
  if (!Setting("ownwindow_fire", "").empty() || SettingNumber("ownwindow_pump_ms", 0) > 0 ||
      SettingNumber("ownwindow_messagebox_ms", 0) > 0 ||
      SettingNumber("ownwindow_timer_ms", 0) > 0) {
    OpenOwnWindow();
  }
  const long timerMilliseconds = SettingNumber("timerproc_ms", 0);
  if (timerMilliseconds > 0) {
    state.threadTimer =
        SetTimer(nullptr, 0, static_cast<UINT>(timerMilliseconds), &WorkTimerProc);
  }
  const std::string hook = Setting("hook", "");
  if (hook == "getmessage" || hook == "callwndproc") {
    state.hook = SetWindowsHookExW(hook == "getmessage" ? WH_GETMESSAGE : WH_CALLWNDPROC,
                                   &WorkHookProc, nullptr, GetCurrentThreadId());
  }
  const long engineMilliseconds = SettingNumber("engine_pump_ms", 0);
  if (engineMilliseconds > 0) StartEngine(engineMilliseconds);
}

void DorvGameClient_Exit(void* gameContext) {
  LogLine("Exit");
  CloseOwnWindow();
  if (state.threadTimer != 0) KillTimer(nullptr, state.threadTimer);
  state.threadTimer = 0;
  if (state.hook != nullptr) UnhookWindowsHookEx(state.hook);
  state.hook = nullptr;
  StopEngine();
  const long pumpMilliseconds = SettingNumber("exit_pump_ms", 0);
  if (pumpMilliseconds > 0) {
    LogLine("Exit pump");
    PumpFor(pumpMilliseconds);
    LogLine("Exit pumped");
  }
  RaiseFire(gameContext, "exit_fire");
}

LRESULT DorvGameClient_WindowProc(void* gameContext, HWND, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
  char line[160];
  std::snprintf(line, sizeof line, "WindowProc message=%u wParam=%llu lParam=%lld", message,
                static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
  LogLine(line);
  if (SettingNumber("windowproc_fire_on", -1) == static_cast<long>(message)) RaiseFire(gameContext);
  return static_cast<LRESULT>(SettingNumber("windowproc_result", 0));
}

void DorvGameClient_Activate(void* gameContext, int32_t flag) {
  LogLine("Activate flag=" + std::to_string(flag));
  if (state.activations < SettingNumber("activate_times", 1)) {
    ++state.activations;
    HANDLE thread = SettingNumber("activate_thread", 0) != 0
                        ? CreateThread(nullptr, 0, &RaiseCallbacks, gameContext, 0, nullptr)
                        : nullptr;
    if (thread != nullptr) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    } else if (SettingNumber("activate_stack_left_kb", 0) > 0) {
      RaiseCallbacksDeepDown(gameContext, SettingNumber("activate_stack_left_kb", 0) * 1024);
    } else {
      RaiseCallbacks(gameContext);
    }
  }
  if (SettingNumber("draw", 0) != 0 && state.window != nullptr) {
    HDC dc = GetDC(state.window);
    if (dc != nullptr) {
      RECT area;
      GetClientRect(state.window, &area);
      HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &area, brush);
      DeleteObject(brush);
      ReleaseDC(state.window, dc);
    }
  }
}

void DorvGameClient_DrawToDc(void*, HDC, int32_t, int32_t, int32_t, int32_t) {
  LogLine("DrawToDc");
}

void DorvGameClient_FireEvent(void*, const wchar_t*, const wchar_t*) { LogLine("FireEvent"); }

void DorvGameClient_SetFireEventFunction(void*, FireEventCallback* callback) {
  LogLine("SetFireEventFunction");
  state.fire = callback;
}

void DorvGameClient_SetGameExitFunction(void*, GameExitCallback* callback) {
  LogLine("SetGameExitFunction");
  state.exitCallback = callback;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    selfModule = instance;
    LogLine("Load");
  } else if (reason == DLL_PROCESS_DETACH) {
    LogLine("Unload");
  }
  return TRUE;
}

}  // extern "C"
