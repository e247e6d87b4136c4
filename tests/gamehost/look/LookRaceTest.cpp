// A look at the stack for a game's code while another thread of the browser
// loads and frees a library over and over, as browsers' worker threads do
// (a shell extension, a codec, a certificate store's provider). What the
// look listed a moment ago may be gone when it reads it: the look must
// survive that, and still tell the game's code where it is.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

typedef void (*BeforeLoadFunction)();
typedef void (*AddFunction)(HMODULE);
typedef int (*MayBeOnStackFunction)(HMODULE);

std::string BuiltLibrary(const char* unixPath) { return std::string("Z:") + unixPath; }

std::string TempFolder(const char* name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + name + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

struct Churn {
  std::string library;
  volatile LONG stop;
  volatile LONG rounds;
};

DWORD WINAPI LoadAndFree(void* argument) {
  Churn* churn = static_cast<Churn*>(argument);
  while (churn->stop == 0) {
    HMODULE module = LoadLibraryA(churn->library.c_str());
    if (module != nullptr) FreeLibrary(module);
    InterlockedIncrement(&churn->rounds);
  }
  return 0;
}

// The engine lies in the game's folder and comes after the game: it counts
// as the game's code whenever it is mapped.
TEST(LookAtTheStack, SurvivesALibraryTheGamesFolderHoldsBeingLoadedAndFreedMeanwhile) {
  HMODULE probe = LoadLibraryA(BuiltLibrary(LOOK_PROBE_DLL).c_str());
  ASSERT_NE(nullptr, probe);
  auto beforeLoad = reinterpret_cast<BeforeLoadFunction>(
      reinterpret_cast<void*>(GetProcAddress(probe, "StackCheckProbe_BeforeLoad")));
  auto add = reinterpret_cast<AddFunction>(
      reinterpret_cast<void*>(GetProcAddress(probe, "StackCheckProbe_Add")));
  auto mayBeOnStack = reinterpret_cast<MayBeOnStackFunction>(
      reinterpret_cast<void*>(GetProcAddress(probe, "StackCheckProbe_MayBeOnStack")));
  ASSERT_TRUE(beforeLoad != nullptr && add != nullptr && mayBeOnStack != nullptr);
  const std::string folder = TempFolder("lookrace");
  ASSERT_TRUE(CopyFileA(BuiltLibrary(SAMPLE_GAME_DLL).c_str(), (folder + "game.dll").c_str(),
                        FALSE));
  ASSERT_TRUE(CopyFileA(BuiltLibrary(SAMPLE_ENGINE_DLL).c_str(),
                        (folder + "engine.dll").c_str(), FALSE));
  beforeLoad();
  HMODULE game = LoadLibraryA((folder + "game.dll").c_str());
  ASSERT_NE(nullptr, game);
  add(game);
  Churn churn = {folder + "engine.dll", 0, 0};
  HANDLE thread = CreateThread(nullptr, 0, &LoadAndFree, &churn, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  // No code of the game's is on this thread's stack.
  int found = 0;
  const int kLooks = 1000;
  for (int i = 0; i < kLooks; ++i) found += mayBeOnStack(game);
  churn.stop = 1;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_GT(churn.rounds, 0);
  EXPECT_EQ(0, found);
  FreeLibrary(game);
}

}  // namespace
