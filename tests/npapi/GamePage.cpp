/*
 * Sets up a fresh product folder holding the sample game and engine, plays the page's script
 * around RunGame in the browser with --unload, and reads back the game's log with the per-message
 * lines filtered out.
 */
#include "GamePage.h"

#include <windows.h>

#include "GameHostTestSupport.h"

GamePage::~GamePage() {
  if (!folder.empty()) GameHostTest::RemoveFolder(folder);
}

bool GamePage::Play(const std::string& name, const std::string& settings,
                    const std::string& page, const std::string& after) {
  const std::string product = GameHostTest::UniqueProduct(name.c_str());
  // Set before anything can fail, so the destructor removes the folder even when Play returns
  // false.
  folder = GameHostTest::ProductFolder(product);
  GameHostTest::RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  if (!GameHostTest::InstallSampleGame(folder, "game", settings) ||
      !CopyFileA((TestFolder() + "sample_engine.dll").c_str(), (folder + "engine.dll").c_str(),
                 FALSE)) {
    return false;
  }
  run = RunBrowser("setwindow\n" + page + "call SetProduct \"" + product +
                       "\" 5 524288000 104857600 => true\n"
                       "call RunGame \"x\" => true\n" +
                       after,
                   "--unload");
  return true;
}

std::vector<std::string> GamePage::GameLog() const {
  std::vector<std::string> log;
  for (const std::string& line : GameHostTest::SampleLog(folder)) {
    // rfind(prefix, 0) == 0 tests whether the line starts with that prefix.
    if (line.rfind("WindowProc ", 0) != 0 && line.rfind("Activate ", 0) != 0) log.push_back(line);
  }
  return log;
}
