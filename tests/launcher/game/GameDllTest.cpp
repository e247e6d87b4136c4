/*
 * Tests GameDll and GameInitBlock against sample libraries that write what they receive into
 * "samplegame.log". GameFolder copies a sample in as "game.dll", writes its "samplegame.ini"
 * settings and makes the folder current. LoadGameDll is given only the parameter block, so the
 * folder must exist before the load. GameInitBlock turns a GameStartInfo into the GameInitParams
 * the library's init reads. Each GameFolder is declared before its GameDll, so the library is
 * unloaded before the folder is deleted.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameDll.h"
#include "GameInitBlock.h"

namespace {

// Returns the test program's folder with its trailing separator, where the sample libraries lie:
// "C:\t\tests.exe" gives "C:\t\". With no separator, npos + 1 wraps to 0 and the result is empty.
std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path);
  return text.substr(0, text.find_last_of("\\/") + 1);
}

// A folder of its own holding one sample variant as "game.dll" and its
// setting file, made the current directory for the test's life.
class GameFolder {
 public:
  // The name joins the temp path, the process id and a running counter, so each instance gets its
  // own folder and concurrent runs don't collide.
  GameFolder(const char* variant, const std::string& settings) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The counter is shared by every GameFolder in the process; the first folder gets suffix 1.
    static int counter = 0;
    folder_ = std::string(temp) + "velmor-game-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++counter) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    // A null variant leaves the folder without "game.dll", which the missing-library case needs.
    if (variant)
      CopyFileA((ExeFolder() + "sample_" + variant + ".dll").c_str(), (folder_ + "game.dll").c_str(),
                FALSE);
    // The settings file is written even when empty; the temporary stream flushes and closes at the
    // end of the statement, before any load.
    std::ofstream(folder_ + "samplegame.ini", std::ios::binary) << settings;
    // The old directory is saved before the change so the destructor can go back to it.
    GetCurrentDirectoryA(MAX_PATH, previous_);
    SetCurrentDirectoryA(folder_.c_str());
  }
  ~GameFolder() {
    // Leaving the folder first matters, because a directory that is some process's current
    // directory cannot be removed.
    SetCurrentDirectoryA(previous_);
    // The shell delete takes a list ended by two nulls: the trailing separator is cut, push_back
    // adds one null and c_str supplies the second.
    std::string from = folder_.substr(0, folder_.size() - 1);
    from.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // FOF_NO_UI deletes the folder and its contents with no dialog; the result is not checked.
    op.fFlags = FOF_NO_UI;
    SHFileOperationA(&op);
  }
  const std::string& Path() const { return folder_; }
  // Reads the log again on each call, so later checks see lines written since. A log that does not
  // exist gives an empty list.
  std::vector<std::string> LogLines() const {
    std::ifstream in(folder_ + "samplegame.log", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  // Only whole-line, exact matches count.
  bool Logged(const std::string& line) const {
    for (const std::string& l : LogLines())
      if (l == line) return true;
    return false;
  }
  int Count(const std::string& line) const {
    int n = 0;
    // The bool result adds 0 or 1, so duplicate lines are each counted.
    for (const std::string& l : LogLines()) n += l == line;
    return n;
  }

 private:
  std::string folder_;
  char previous_[MAX_PATH] = {};
};

// The start values of a game the launcher runs where it is started.
GameStartInfo SampleStart(void* host = nullptr, const std::wstring& runParams = L"") {
  // The two update servers reach the log joined as "host:port" pairs with commas, and
  // updateThreadCount comes out as maxUpdateThreadCount.
  GameStartInfo info;
  info.host = host;
  info.productName = L"SampleProduct";
  info.runParams = runParams;
  info.dataFolder = "C:\\sample\\data";
  info.updateThreadCount = 3;
  info.maxPackageSize = 1000;
  info.maxDeltaPackageSize = 200;
  info.updateServers = {{"127.0.0.1", 29009}, {"up.example", 80}};
  info.runPlace = kRunPlaceCurrentDirectory;
  info.updateEnabled = true;
  info.publishVersion = true;
  return info;
}

TEST(GameDllTest, InitGetsTheBlockAndUnloadEndsTheGame) {
  // "init_pending=1" makes the sample report a pending value of 1, which GetInitPending passes on.
  GameFolder folder("game", "init_pending=1\n");
  int host = 0;
  GameDll dll;
  {
    // The block is destroyed at the closing brace, so everything checked below holds without it.
    GameInitBlock block(SampleStart(&host, L"Login=success;a=b"), GetModuleHandleW(nullptr),
                        nullptr);
    ASSERT_EQ(dll.LoadGameDll(block.Params()), 0);
  }
  EXPECT_TRUE(dll.IsLoaded());
  EXPECT_EQ(dll.GetInitPending(), 1);
  EXPECT_NE(dll.GetGameContext(), nullptr);
  const GameEntryPoints& points = dll.GetEntryPoints();
  EXPECT_NE(points.doInitStep, nullptr);
  EXPECT_NE(points.setGameExitFunction, nullptr);

  // The expected host module path is this program's own, since GetModuleHandleW(nullptr) is the
  // module handed to the block.
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // dataFolderKind is the value derived here from kRunPlaceCurrentDirectory; a default
  // GameStartInfo gives 0 instead.
  const std::string expected[] = {
      "param.productName=SampleProduct",
      "param.maxUpdateThreadCount=3",
      "param.maxPackageSize=1000",
      "param.maxDeltaPackageSize=200",
      "param.updateServers=127.0.0.1:29009,up.example:80",
      "param.runParams=Login=success;a=b",
      "param.dataFolder=C:\\sample\\data",
      std::string("param.hostModulePath=") + exe,
      "param.dataFolderKind=2",
      "param.hostFlag1=0",
      "param.hostFlag2=0",
      "param.updateEnabled=1",
      "param.publishVersion=1",
  };
  for (const std::string& line : expected) EXPECT_TRUE(folder.Logged(line)) << line;
  // Loading alone never calls the game's exit function.
  EXPECT_FALSE(folder.Logged("Exit"));

  // Set first so the test can see that unloading clears it.
  dll.SetRunning(true);
  dll.UnloadGameDll();
  EXPECT_FALSE(dll.IsLoaded());
  EXPECT_FALSE(dll.IsRunning());
  EXPECT_EQ(dll.GetGameContext(), nullptr);
  EXPECT_EQ(dll.GetEntryPoints().init, nullptr);
  EXPECT_EQ(dll.GetInitPending(), 1);  // kept as the game wrote it
  // One unload gives exactly one Exit.
  EXPECT_EQ(folder.Count("Exit"), 1);
  EXPECT_TRUE(folder.Logged("Unload"));
}

TEST(GameDllTest, InitFailureCodeIsPassedOnAndTheLibraryStaysLoaded) {
  struct Case {
    const char* settings;
    int32_t expected;
  } cases[] = {{"init_result=7\n", 7}, {"init_result=-3\n", -3}, {"init_result=0\n", 0}};
  for (const Case& c : cases) {
    GameFolder folder("game_initonly", c.settings);
    GameDll dll;
    GameInitBlock block(SampleStart(), GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(dll.LoadGameDll(block.Params()), c.expected) << c.settings;
    // The library stays loaded even when init returns non-zero.
    EXPECT_TRUE(dll.IsLoaded());
    dll.UnloadGameDll();
    EXPECT_TRUE(folder.Logged("Unload"));
  }
}

TEST(GameDllTest, ExitFollowsAFailedInitOnlyAtUnload) {
  GameFolder folder("game", "init_result=7\n");
  GameDll dll;
  GameInitBlock block(SampleStart(), GetModuleHandleW(nullptr), nullptr);
  EXPECT_EQ(dll.LoadGameDll(block.Params()), 7);
  // A failed init doesn't trigger Exit at once; it comes with the unload.
  EXPECT_FALSE(folder.Logged("Exit"));
  dll.UnloadGameDll();
  EXPECT_EQ(folder.Count("Exit"), 1);
}

TEST(GameDllTest, LibraryWithoutInitGivesOneAndNeverSeesExit) {
  GameFolder folder("game_noinit", "");
  GameDll dll;
  // The same code 1 comes back when init is absent and, below, when no library exists, so a caller
  // cannot tell the two apart from the result.
  EXPECT_EQ(dll.LoadGameDll(nullptr), 1);
  EXPECT_FALSE(dll.IsLoaded());
  EXPECT_TRUE(folder.Logged("Load"));
  // The library was loaded and freed again without Exit ever being called.
  EXPECT_TRUE(folder.Logged("Unload"));
  EXPECT_FALSE(folder.Logged("Exit"));
}

TEST(GameDllTest, MissingLibraryGivesOne) {
  GameFolder folder(nullptr, "");
  GameDll dll;
  EXPECT_EQ(dll.LoadGameDll(nullptr), 1);
  EXPECT_FALSE(dll.IsLoaded());
}

TEST(GameDllTest, UnloadWithNothingLoadedOnlyClearsRunning) {
  GameDll dll;
  dll.SetRunning(true);
  // Unloading with nothing loaded is allowed and only clears the running flag.
  dll.UnloadGameDll();
  EXPECT_FALSE(dll.IsRunning());
  EXPECT_FALSE(dll.IsLoaded());
}

TEST(GameDllTest, ANewLoadEndsThePreviousGameFirst) {
  GameFolder folder("game", "");
  // The block lives outside the scope so both loads can reuse it.
  GameInitBlock block(SampleStart(), GetModuleHandleW(nullptr), nullptr);
  {
    GameDll dll;
    ASSERT_EQ(dll.LoadGameDll(block.Params()), 0);
    // The second load ends the first game, so there are two Inits but only one Exit so far.
    ASSERT_EQ(dll.LoadGameDll(block.Params()), 0);
    EXPECT_EQ(folder.Count("Init"), 2);
    EXPECT_EQ(folder.Count("Exit"), 1);
  }  // the destructor unloads too
  EXPECT_EQ(folder.Count("Exit"), 2);
}

TEST(GameInitBlockTest, EmptyStartValuesGiveANullServerListAndZeroFlags) {
  // A default GameStartInfo gives empty strings rather than null pointers, and a null server list.
  GameInitBlock block(GameStartInfo(), GetModuleHandleW(nullptr), nullptr);
  const GameInitParams* p = block.Params();
  EXPECT_EQ(p->updateServers, nullptr);
  EXPECT_STREQ(p->productName, L"");
  EXPECT_STREQ(p->dataFolder, L"");
  EXPECT_EQ(p->host, nullptr);
  EXPECT_EQ(p->dataFolderKind, 0);
  EXPECT_EQ(p->hostFlag1, 0);
  EXPECT_EQ(p->hostFlag2, 0);
  EXPECT_EQ(p->updateEnabled, 0);
  EXPECT_EQ(p->publishVersion, 0);
}

// The folder is read in the ANSI code page, as the system's paths are: the
// UTF-8 bytes of an accented letter stay two characters there. The product
// name reaches the game as itself, whatever its folder's spelling.
TEST(GameInitBlockTest, TheFolderIsReadInTheAnsiCodePageAndTheNameIsItself) {
  GameStartInfo info = SampleStart();
  info.productName = L"Caf\u00E9 \u5929\u9F99";
  info.dataFolder = "C:\\Caf\xC3\xA9\\";
  wchar_t expectedFolder[16] = {};
  // The expected text is converted at run time in the system's ANSI code page, so it holds on any
  // code page. Sixteen units is enough: the 8-byte folder gives at most 8 characters plus the
  // terminator.
  MultiByteToWideChar(CP_ACP, 0, info.dataFolder.c_str(), -1, expectedFolder, 16);
  GameInitBlock block(info, GetModuleHandleW(nullptr), nullptr);
  EXPECT_STREQ(block.Params()->productName, L"Caf\u00E9 \u5929\u9F99");
  EXPECT_STREQ(block.Params()->dataFolder, expectedFolder);
}

TEST(GameInitBlockTest, LongTextsAreCutToTheBufferSize) {
  std::string longName(2000, 'n');
  // Text is cut to kTextUnits - 1 characters, leaving room for the terminator; short text comes
  // through unchanged.
  EXPECT_EQ(AnsiToBoundedWide(longName).size(), GameInitBlock::kTextUnits - 1);
  EXPECT_EQ(AnsiToBoundedWide("abc"), L"abc");
  GameStartInfo info = SampleStart();
  info.productName = std::wstring(2000, L'n');
  info.dataFolder = std::string(3000, 'd');
  // A single over-long host gives a list of one entry, cut the same way, whose next pointer is
  // null.
  info.updateServers = {{std::string(1500, 'h'), 1}};
  GameInitBlock block(info, GetModuleHandleW(nullptr), nullptr);
  EXPECT_EQ(wcslen(block.Params()->productName), GameInitBlock::kTextUnits - 1);
  EXPECT_EQ(wcslen(block.Params()->dataFolder), GameInitBlock::kTextUnits - 1);
  ASSERT_NE(block.Params()->updateServers, nullptr);
  EXPECT_EQ(wcslen(block.Params()->updateServers->host), GameInitBlock::kTextUnits - 1);
  EXPECT_EQ(block.Params()->updateServers->next, nullptr);
}

}  // namespace
