#include "GameThreads.h"

#include <map>
#include <utility>
#include <vector>

#include "GameCode.h"
#include "HostLock.h"
#include "LibraryReference.h"
#include "PluginLog.h"

namespace {

constexpr UINT kFirstLookMs = USER_TIMER_MINIMUM;
constexpr UINT kNextLookMs = 100;
constexpr UINT_PTR kLookTimer = 1;
// Posted to a thread's window by another thread that let go of a game of
// that thread: only the window's own thread may start its timer.
constexpr UINT kLookSoon = WM_APP + 1;

struct Waiting {
  HostToken* token;
  LetGoGame game;
  bool libraryReference;
};

// The class procedure of the look windows, whose procedure is ours.
WNDPROC staticProcedure = nullptr;

LRESULT CALLBACK LookWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window of a system class with the procedure above in place of the
// class's: no class of the library's is left registered when it goes.
HWND OpenLookWindow() {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  if (window == nullptr) return nullptr;
  staticProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LookWindowProc));
  return window;
}

class Threads {
 public:
  Threads() : nextSerial_(0), inHand_(0), kept_(0) {}

  // The library goes: a window left on a thread that never reported its end
  // gets its class's procedure back, which ignores what still comes.
  ~Threads() {
    for (const auto& entry : threads_) {
      SetWindowLongPtrW(entry.second.window, GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(staticProcedure));
    }
  }

  GameThread Loaded() {
    const DWORD id = GetCurrentThreadId();
    {
      HostLock::Guard guard(lock_);
      Thread* own = Find(id);
      if (own != nullptr) {
        ++own->games;
        return GameThread{id, own->serial};
      }
    }
    // Without a window its games, once let go of, wait for NP_Shutdown or
    // the thread's end.
    HWND window = OpenLookWindow();
    HostLock::Guard guard(lock_);
    const uint64_t serial = ++nextSerial_;
    threads_[id] = Thread{window, serial, 1, false, false};
    return GameThread{id, serial};
  }

  bool IsCurrent(const GameThread& thread) {
    if (thread.id != GetCurrentThreadId()) return false;
    HostLock::Guard guard(lock_);
    return Find(thread) != nullptr;
  }

  // A game of thread, the calling thread, was freed; its window goes with
  // the last.
  void Freed(const GameThread& thread) {
    HWND window = nullptr;
    {
      HostLock::Guard guard(lock_);
      Thread* own = Find(thread);
      if (own == nullptr || --own->games > 0) return;
      window = own->window;
      threads_.erase(thread.id);
    }
    if (window != nullptr) DestroyWindow(window);
  }

  // False when the game's thread has ended: nothing may finish it then.
  bool Wait(const Waiting& waiting) {
    const GameThread& thread = waiting.game.thread;
    HWND window = nullptr;
    {
      HostLock::Guard guard(lock_);
      Thread* own = Find(thread);
      if (own == nullptr) {
        ++kept_;
        return false;
      }
      waits_.push_back(waiting);
      if (own->window == nullptr || own->looking) return true;
      own->looking = true;
      window = own->window;
    }
    if (thread.id == GetCurrentThreadId()) {
      SetTimer(window, kLookTimer, kFirstLookMs, nullptr);
    } else {
      PostMessageW(window, kLookSoon, 0, 0);
    }
    return true;
  }

  // Takes the calling thread's waits off the list while they are looked at:
  // nobody else takes them meanwhile, and a look nested in a game's exit
  // sees only those still on it.
  std::vector<Waiting> TakeOwn() {
    HostLock::Guard guard(lock_);
    const Thread* own = Find(GetCurrentThreadId());
    if (own == nullptr) return std::vector<Waiting>();
    std::vector<Waiting> taken = TakeWaitsOf(own->serial);
    inHand_ += static_cast<int>(taken.size());
    return taken;
  }

  // Ends a look at taken waits: left go back on the list. The timer stops
  // when none of the thread's games waits, and looks less often otherwise.
  void Looked(size_t taken, const std::vector<Waiting>& left) {
    HWND window = nullptr;
    bool waiting = false;
    bool speedDown = false;
    {
      HostLock::Guard guard(lock_);
      inHand_ -= static_cast<int>(taken);
      waits_.insert(waits_.end(), left.begin(), left.end());
      Thread* own = Find(GetCurrentThreadId());
      if (own == nullptr || own->window == nullptr) return;
      for (const Waiting& wait : waits_) waiting = waiting || wait.game.thread.serial == own->serial;
      window = own->window;
      own->looking = waiting;
      speedDown = waiting && !own->slow;
      own->slow = waiting;
    }
    if (!waiting) {
      KillTimer(window, kLookTimer);
    } else if (speedDown) {
      SetTimer(window, kLookTimer, kNextLookMs, nullptr);
    }
  }

  // The waits of an ending thread, taken off for good with the thread.
  std::vector<Waiting> TakeThread(DWORD id) {
    HostLock::Guard guard(lock_);
    auto found = threads_.find(id);
    if (found == threads_.end()) return std::vector<Waiting>();
    std::vector<Waiting> taken = TakeWaitsOf(found->second.serial);
    kept_ += static_cast<int>(taken.size());
    threads_.erase(found);
    return taken;
  }

  int Count() {
    HostLock::Guard guard(lock_);
    return static_cast<int>(waits_.size()) + inHand_ + kept_;
  }

  int WaitCount() {
    HostLock::Guard guard(lock_);
    return static_cast<int>(waits_.size()) + inHand_;
  }

 private:
  struct Thread {
    HWND window;
    uint64_t serial;
    // Game libraries loaded on the thread and not freed.
    int games;
    // Whether the timer runs, and whether at the slower period.
    bool looking;
    bool slow;
  };

  // Takes the waits of the thread with serial off the list. Under the lock.
  std::vector<Waiting> TakeWaitsOf(uint64_t serial) {
    std::vector<Waiting> taken;
    for (auto it = waits_.begin(); it != waits_.end();) {
      if (it->game.thread.serial == serial) {
        taken.push_back(*it);
        it = waits_.erase(it);
      } else {
        ++it;
      }
    }
    return taken;
  }

  // The entry of the thread with id, null when it has none. An entry left by
  // an ended thread whose id a later thread has (an end nobody reported) is
  // no longer there. Under the lock.
  Thread* Find(DWORD id) {
    auto found = threads_.find(id);
    if (found == threads_.end()) return nullptr;
    if (found->second.window != nullptr &&
        GetWindowThreadProcessId(found->second.window, nullptr) != id) {
      threads_.erase(found);
      return nullptr;
    }
    return &found->second;
  }

  // The same for thread, which a later thread with its id is not.
  Thread* Find(const GameThread& thread) {
    Thread* own = Find(thread.id);
    return own != nullptr && own->serial == thread.serial ? own : nullptr;
  }

  HostLock lock_;
  std::map<DWORD, Thread> threads_;
  uint64_t nextSerial_;
  std::vector<Waiting> waits_;
  // Waits taken off the list for a look.
  int inHand_;
  // Games kept for good: their thread ended while they waited.
  int kept_;
};

Threads threads;

LRESULT CALLBACK LookWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kLookTimer) {
    GameThreads::FinishReady();
    return 0;
  }
  if (message == kLookSoon) {
    SetTimer(window, kLookTimer, kFirstLookMs, nullptr);
    return 0;
  }
  return CallWindowProcW(staticProcedure, window, message, wParam, lParam);
}

// The log says what became of a game kept for good, and lets it go.
void LogKeptGame(const LetGoGame& game) {
  PluginLog::Write(1, "Keep game dll loaded: its thread ended before the game could exit.",
                   game.lowFolder);
  PluginLog::ReleaseUser();
}

// On a thread of its own once the ended thread is gone.
void LogKeptGames(void* argument) {
  auto* kept = static_cast<std::vector<Waiting>*>(argument);
  for (const Waiting& waiting : *kept) LogKeptGame(waiting.game);
  delete kept;
}

}  // namespace

GameThread GameThreads::Loaded() { return threads.Loaded(); }

bool GameThreads::IsCurrent(const GameThread& thread) { return threads.IsCurrent(thread); }

void GameThreads::Free(HMODULE module, const GameThread& thread) {
  FreeLibrary(module);
  GameCode::Forget(module);
  threads.Freed(thread);
}

void GameThreads::Finish(HostToken* token, const LetGoGame& game) {
  if (game.exit != nullptr) {
    HostToken::GameCall call(token);
    game.exit(game.context);
  }
  PluginLog::Write(0, "Unload game dll.", game.lowFolder);
  Free(game.module, game.thread);
  PluginLog::ReleaseUser();
}

void GameThreads::Wait(HostToken* token, const LetGoGame& game) {
  // The token and the reference on the library stay with a game kept for
  // good too.
  token->AddRef();
  if (!threads.Wait(Waiting{token, game, LibraryReference::Take()})) LogKeptGame(game);
}

bool GameThreads::FinishReady() {
  const std::vector<Waiting> taken = threads.TakeOwn();
  std::vector<Waiting> left;
  int libraryReferences = 0;
  for (const Waiting& waiting : taken) {
    if (!waiting.token->CanFinishNow(waiting.game.module, waiting.game.thread)) {
      left.push_back(waiting);
      continue;
    }
    Finish(waiting.token, waiting.game);
    waiting.token->Release();
    if (waiting.libraryReference) ++libraryReferences;
  }
  threads.Looked(taken.size(), left);
  // The caller still runs the library's code, and may hold the last of
  // these references: they go once the thread is back in its message loop.
  LibraryReference::DropOnReturn(libraryReferences);
  return threads.WaitCount() == 0;
}

int GameThreads::KeptGameCount() { return threads.Count(); }

void GameThreads::ThreadEnded(DWORD thread) {
  auto* kept = new std::vector<Waiting>(threads.TakeThread(thread));
  // Their tokens and their references on the library stay with them. No
  // file is written under the loader lock: a thread of the library's writes
  // the log once this one has ended.
  if (kept->empty() || !LibraryReference::DropAfterThread(thread, 0, &LogKeptGames, kept)) {
    delete kept;
  }
}
