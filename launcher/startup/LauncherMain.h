// The launcher program's run: switches, configuration, the chosen mode,
// the move into the run folder, the loading loop that drives the loader's
// phases and the game's run loop.
#pragma once

#include <windows.h>

// Loads the configuration, then the string table, into the launcher's
// configuration; false when either cannot be loaded or parsed.
typedef bool (*ConfigurationSource)(HINSTANCE instance);

// The program's own: resources CONFIG 131 and 143 of the module.
bool LoadEmbeddedConfiguration(HINSTANCE instance);

// The program: its exit code. The shipped program takes the embedded
// configuration; only a test flavour of it names another source.
int LauncherMain(HINSTANCE instance, const wchar_t* commandLine,
                 ConfigurationSource loadConfiguration = LoadEmbeddedConfiguration);

// The window class of the main window and the window itself (hidden),
// titled with the string "game_updater_title"; false without that string.
ATOM RegisterLoaderWindowClass(HINSTANCE instance);
bool CreateLoaderWindow(HINSTANCE instance);
#ifdef VELMOR_LAUNCHER_TEST_SEAMS
// Test flavours only: the window CreateLoaderWindow made, or null.
HWND LoaderWindowHandle();
#endif
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
