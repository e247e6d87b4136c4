#include "LauncherMain.h"

#include <string>

#include "AnsiPath.h"
#include "ConfigLoaderSettings.h"
#include "ConfigMgr.h"
#include "GameDll.h"
#include "GameDllLibrary.h"
#include "GameLoader.h"
#include "GameRunLoop.h"
#include "HttpClient.h"
#include "InstallCommands.h"
#include "Installer.h"
#include "LauncherFolders.h"
#include "LogMgr.h"
#include "LogMgrLoaderLog.h"
#include "LoaderSystem.h"
#include "ProductFolderName.h"
#include "RelocateSelf.h"
#include "RunState.h"
#include "ShellLinks.h"
#include "SkinnedLoaderView.h"
#include "StatLoaderReports.h"
#include "StatReporter.h"
#include "SwitchScan.h"
#include "Uninstaller.h"
#include "WebBrowser.h"
#include "WebBrowserLogin.h"

namespace {

const wchar_t kClassName[] = L"VelMorClient";

// What a normal run holds besides the global objects, made in the order of
// use and ended in reverse.
struct LauncherProgram {
  explicit LauncherProgram(const LoaderSettings& settings) : settings(settings) {}

  LoaderSettings settings;
  GameLoader loader;
  GameDllLibrary game{&g_gameDll};
  LogMgrLoaderLog log{&g_logMgr};
  LoaderSystem system;
  SkinnedLoaderView view{&g_configMgr, &loader};
  WebBrowser webBrowser;
  WebBrowserLogin browser{&webBrowser};
  StatLoaderReports reports;
};

LauncherProgram* g_program = nullptr;
HWND g_window = nullptr;

// The file system writes into the log; it goes first.
void CloseLog(LauncherProgram* program) {
  program->loader.ReleaseFileSystem();
  g_logMgr.Close();
}

bool RunLoadingLoop(LauncherProgram* program, const wchar_t* commandLine, bool relogin,
                    bool firstRun) {
  GameLoader& loader = program->loader;
  if (!loader.Init(commandLine, relogin, firstRun)) return false;
  loader.ShowLoader();
  while (loader.loading()) {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        g_gameDll.UnloadGameDll();
        loader.DestroyUI();
        return false;
      }
      if (!program->webBrowser.PreTranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    } else {
      loader.Tick();
      Sleep(1);
    }
  }
  bool ready = loader.gameReady();
  loader.DestroyUI();
  return ready;
}

void WireLoader(LauncherProgram* program, HINSTANCE instance, bool relogin) {
  program->view.Attach(instance, g_window, &program->webBrowser, relogin);
  program->system.SetMainWindow(g_window);
  program->game.SetWindow(instance, g_window);
  program->browser.SetOwner(instance, g_window);
  LoaderPorts ports;
  ports.settings = &program->settings;
  ports.view = &program->view;
  ports.browser = &program->browser;
  ports.reports = &program->reports;
  ports.game = &program->game;
  ports.system = &program->system;
  ports.log = &program->log;
  program->loader.Attach(ports);
}

// The log and the run state lie in the product's local data folder, whatever
// the run place.
int RunLauncher(LauncherProgram* program, bool firstRun, HINSTANCE instance,
                const wchar_t* commandLine, bool noFileShortcuts, bool relogin,
                bool checkInstall, DWORD installError) {
  if (ReportStat("RunClient", 1)) firstRun = true;
  if (!noFileShortcuts) CreateUpdaterShortcuts(TestAndSetRunState);
  g_logMgr.Init();
  g_logMgr.SetLevels(true, true, true);
  if (checkInstall) {
    g_logMgr.LogText(0, "Started to check the installation.");
    if (installError != 0)
      g_logMgr.Log(2, "Cannot install the launcher: error %lu.",
                   static_cast<unsigned long>(installError));
  }

  if (RegisterLoaderWindowClass(instance) == 0 || !CreateLoaderWindow(instance)) {
    g_logMgr.Log(2, "%s", "Cannot create the launcher window.");
    CloseLog(program);
    return 0;
  }
  WireLoader(program, instance, relogin);
  bool ready = RunLoadingLoop(program, commandLine, relogin, firstRun);
  CloseLog(program);
  if (!ready) return 0;
  program->game.Run();
  return RunGameLoop(&program->game);
}

// Relocation, then the normal run in the run folder. installError is what
// the installation of "/checkinstall" ended with, 0 without one.
int RunNormally(HINSTANCE instance, const wchar_t* commandLine, const LauncherSwitches& switches,
                DWORD installError) {
  const LoaderSettings settings = LoaderSettingsFromConfig(g_configMgr);
  LoaderSystem system;
  if (!RelocateSelf(commandLine, settings, &system)) return 0;
  LauncherProgram program(settings);
  g_program = &program;
  int result = RunLauncher(&program, switches.firstRun, instance, commandLine,
                           switches.noFileShortcuts, switches.relogin, switches.checkInstall,
                           installError);
  // The loader outlives the faces it drew on; it lets go of them first.
  program.loader.DestroyUI();
  program.loader.Attach(LoaderPorts());
  if (g_window != nullptr && IsWindow(g_window)) DestroyWindow(g_window);
  g_window = nullptr;
  g_program = nullptr;
  return result;
}

int RunMode(HINSTANCE instance, const wchar_t* commandLine, const LauncherSwitches& switches) {
  if (switches.uninstall)
    return RunUninstallCommand(g_uninstaller, instance, g_configMgr, switches.silent,
                               switches.plugin);
  DWORD installError = 0;
  if (switches.install || switches.checkInstall) {
    ReportStat("SilentInstall", 2);
    installError = RunInstallCommand(g_installer, instance, g_configMgr,
                                     switches.noFileShortcuts, switches.noInternetShortcuts);
    // Whoever ran "/install" learns from the exit code whether the launcher
    // is installed: 0, or the system's error code of the failed step.
    if (switches.install) return static_cast<int>(installError);
  }
  return RunNormally(instance, commandLine, switches, installError);
}

// What a start-up that cannot run ends with. A normal run ends with 0, as
// one whose configuration is broken always has; the modes whose caller
// reads the exit code ("/install", "/checkinstall", "/uninstall") learn that
// nothing was done, and why.
int EndWithoutRunning(const LauncherSwitches& switches, DWORD error) {
  const bool reported = switches.uninstall || switches.install || switches.checkInstall;
  return reported ? static_cast<int>(error) : 0;
}

// "/uninstall" beats "/install"; each is silent on its own terms.
bool IsSilent(const LauncherSwitches& switches) {
  return switches.uninstall ? switches.silent : switches.install;
}

// The folders each mode works in, spelled so that the ANSI file functions
// reach them: the data folder (installation, log, run state, uninstall), and
// for a run the run folder and the program's own path (its move there). A
// user's folder outside the ANSI code page has such a spelling in its short
// name, where the volume keeps short names.
bool HasFoldersToWorkIn(const LauncherSwitches& switches) {
  if (GetLocalDataFolder().empty()) return false;
  if (switches.uninstall || switches.install) return true;
  if (g_configMgr.runPlace == kRunPlaceInternetCache && GetLowIntegrityDataFolder().empty())
    return false;
  std::string program;
  return AnsiProgramPath(&program);
}

void ShowFolderError() {
  std::wstring text;
  std::wstring title;
  if (!g_configMgr.GetString("user_folder_error", &text))
    text = L"The launcher cannot use this user's folders: their path holds letters that the "
           L"system's code page cannot spell.";
  if (!g_configMgr.GetString("user_folder_error_title", &title)) title = L"Error";
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

bool LoadEmbeddedConfiguration(HINSTANCE instance) {
  return g_configMgr.LoadConfig(instance) && g_configMgr.LoadStrings(instance);
}

#ifdef VELMOR_LAUNCHER_TEST_SEAMS
HWND LoaderWindowHandle() { return g_window; }
#endif

ATOM RegisterLoaderWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(107));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = CreateSolidBrush(0);
  windowClass.lpszClassName = kClassName;
  ATOM atom = RegisterClassExW(&windowClass);
  // A second run in one process (tests) finds the class already there.
  if (atom == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) atom = 1;
  return atom;
}

bool CreateLoaderWindow(HINSTANCE instance) {
  std::wstring title;
  if (!g_configMgr.GetString("game_updater_title", &title)) return false;
  g_window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 655, 424, nullptr, nullptr, instance, nullptr);
  return g_window != nullptr;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_program != nullptr) {
    if (g_gameDll.IsRunning()) return g_program->game.WindowProc(window, message, wParam, lParam);
    if (g_program->loader.loading())
      return g_program->view.WindowProc(window, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int LauncherMain(HINSTANCE instance, const wchar_t* commandLine,
                 ConfigurationSource loadConfiguration) {
  LauncherSwitches switches = ScanSwitches(commandLine);
  if (!loadConfiguration(instance)) return EndWithoutRunning(switches, ERROR_BAD_CONFIGURATION);
  // A product name that cannot name one folder of its own below "dorvgame"
  // makes the configuration as broken as one that cannot be read: the
  // uninstaller would clear whatever folder it named.
  if (!IsAcceptableProductName(g_configMgr.productName))
    return EndWithoutRunning(switches, ERROR_INVALID_NAME);
  if (!HasFoldersToWorkIn(switches)) {
    if (!IsSilent(switches)) ShowFolderError();
    return ERROR_PATH_NOT_FOUND;
  }
  g_httpClient.Start();
  int result = RunMode(instance, commandLine, switches);
  g_httpClient.Stop();
  return result;
}
