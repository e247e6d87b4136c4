// Measures one look at the stack for a game's code (GameCode::MayBeOnStack)
// as the plug-ins make it when they let go of a game and at each later look
// of a waiting game: every word of the callers' stack, with the memory they
// point into asked of the system once a region. Also what the library takes
// once, before its first game: what the process holds.
//
//   stackcheckbench [stack-kb] [modules] [regions] [looks]
//     stack-kb  how deep the callers' stack is (default 300)
//     modules   libraries loaded after the game, each a copy of the sample
//               engine under a name of its own in a folder of its own
//               (default 100): they count as the game's code
//     regions   separate allocations the stack's words point into, as the
//               pointers to heap objects in a browser's frames do
//               (default 0)
//     looks     how many looks are timed (default 50)
//
// The folder of this program must hold game.dll (the sample game),
// engine.dll and stackcheckprobe.dll; the game and the engines are loaded
// from copies below %TEMP%.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PluginVisit.h"

namespace {

typedef void (*BeforeLoadFunction)();
typedef void (*AddFunction)(HMODULE);
typedef int (*MayBeOnStackFunction)(HMODULE);
typedef void (*TakeFunction)();

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct Setup {
  MayBeOnStackFunction mayBeOnStack;
  TakeFunction take;
  HMODULE game;
  int looks;
  std::vector<void*> regions;
};

// A frame of the browser's deep stack: its words are return addresses of
// this program (in no game) and pointers into the regions, none of them a
// game's code, so the look reads all of them.
__attribute__((noinline)) int Descend(Setup* setup, size_t left, size_t round) {
  volatile uintptr_t words[60];
  for (size_t i = 0; i < 60; ++i) {
    words[i] = setup->regions.empty()
                   ? i
                   : reinterpret_cast<uintptr_t>(
                         setup->regions[(round * 60 + i) % setup->regions.size()]) + 64;
  }
  // The words are read after the call: the frame stays, no loop takes the
  // recursion's place.
  if (left > sizeof words + 64) {
    return Descend(setup, left - sizeof words - 64, round + 1) + static_cast<int>(words[1]);
  }
  double best = 1e9, total = 0, takeBest = 1e9;
  int onStack = 0;
  // One look first: what it takes once (the runtime's own first use) is
  // no growth.
  setup->mayBeOnStack(setup->game);
  setup->take();
  // What the looks must give back.
  const PluginVisit::ProcessHoldings before = PluginVisit::ProcessHoldings::Now();
  for (int i = 0; i < setup->looks; ++i) {
    const double start = Now();
    onStack += setup->mayBeOnStack(setup->game);
    const double took = Now() - start;
    total += took;
    if (took < best) best = took;
    const double takeStart = Now();
    setup->take();
    const double takeTook = Now() - takeStart;
    if (takeTook < takeBest) takeBest = takeTook;
  }
  const PluginVisit::ProcessHoldings after = PluginVisit::ProcessHoldings::Now();
  std::printf("before %d looks: %s\nafter:  %s\n", setup->looks, before.Describe().c_str(),
              after.Describe().c_str());
  std::printf("look: best %.3f ms, mean %.3f ms (%d of %d found the game)\n", best,
              total / setup->looks, onStack, setup->looks);
  std::printf("what the process holds, taken once before the first game: best %.3f ms\n",
              takeBest);
  return static_cast<int>(words[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t stackKb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  const int modules = argc > 2 ? std::atoi(argv[2]) : 100;
  const int regions = argc > 3 ? std::atoi(argv[3]) : 0;
  Setup setup = {};
  setup.looks = argc > 4 ? std::atoi(argv[4]) : 50;
  const std::string folder = ProgramFolder();
  HMODULE probe = LoadLibraryA((folder + "stackcheckprobe.dll").c_str());
  if (probe == nullptr) {
    std::printf("cannot load stackcheckprobe.dll\n");
    return 2;
  }
  auto beforeLoad = reinterpret_cast<BeforeLoadFunction>(
      reinterpret_cast<void*>(GetProcAddress(probe, "StackCheckProbe_BeforeLoad")));
  auto add = reinterpret_cast<AddFunction>(
      reinterpret_cast<void*>(GetProcAddress(probe, "StackCheckProbe_Add")));
  setup.mayBeOnStack = reinterpret_cast<MayBeOnStackFunction>(
      reinterpret_cast<void*>(GetProcAddress(probe, "StackCheckProbe_MayBeOnStack")));
  setup.take = reinterpret_cast<TakeFunction>(
      reinterpret_cast<void*>(GetProcAddress(probe, "StackCheckProbe_TakeProcessCode")));
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string copies = std::string(temp) + "stackcheckbench\\";
  CreateDirectoryA(copies.c_str(), nullptr);
  // The game in a folder of its own: every module of the game's folder is
  // the game's code, this program's too were it there.
  const std::string gameFolder = copies + "game\\";
  CreateDirectoryA(gameFolder.c_str(), nullptr);
  CopyFileA((folder + "game.dll").c_str(), (gameFolder + "game.dll").c_str(), FALSE);
  beforeLoad();
  setup.game = LoadLibraryA((gameFolder + "game.dll").c_str());
  if (setup.game == nullptr) {
    std::printf("cannot load game.dll\n");
    return 2;
  }
  add(setup.game);
  for (int i = 0; i < modules; ++i) {
    const std::string own = copies + std::to_string(i) + "\\";
    CreateDirectoryA(own.c_str(), nullptr);
    const std::string path = own + "engine" + std::to_string(i) + ".dll";
    CopyFileA((folder + "engine.dll").c_str(), path.c_str(), FALSE);
    if (LoadLibraryA(path.c_str()) == nullptr) std::printf("cannot load %s\n", path.c_str());
  }
  for (int i = 0; i < regions; ++i) {
    setup.regions.push_back(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  }
  std::printf("stack %u KB, %d modules after the game, %d regions\n",
              static_cast<unsigned>(stackKb), modules, regions);
  // The deep stack needs a thread with room for it.
  struct Run {
    static DWORD WINAPI Thread(void* argument) {
      auto* pair = static_cast<std::pair<Setup*, size_t>*>(argument);
      Descend(pair->first, pair->second * 1024, 0);
      return 0;
    }
  };
  std::pair<Setup*, size_t> argument(&setup, stackKb);
  HANDLE thread = CreateThread(nullptr, (stackKb + 256) * 1024, &Run::Thread, &argument,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return 0;
}
