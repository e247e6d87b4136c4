// A page that starts the sample game in the test browser: a product folder
// of its own with the game (and the sample engine beside it, for the games
// that load it) under the given settings, then the page's script around the
// game's start. The browser unloads the plug-in at the end.
#pragma once

#include <string>
#include <vector>

#include "BrowserRun.h"

struct GamePage {
  // The product's folder, which the game's log lies in; removed with this.
  std::string folder;
  BrowserRun run;

  GamePage() = default;
  GamePage(const GamePage&) = delete;
  GamePage& operator=(const GamePage&) = delete;
  ~GamePage();

  // page: the lines before the game starts (its listeners); after: the
  // lines once RunGame has answered. False when the game could not be laid
  // out.
  bool Play(const std::string& name, const std::string& settings, const std::string& page,
            const std::string& after);
  // The game's log without the window messages and activations the plug-in
  // hands it (as many as the thread's loops dispatch).
  std::vector<std::string> GameLog() const;
};
