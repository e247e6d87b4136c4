#include "GameCode.h"

#include <unwind.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CallSite.h"
#include "HostLock.h"

namespace {

using Span = std::pair<uintptr_t, uintptr_t>;

constexpr DWORD kExecutable =
    PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// This library's own image.
Span LibraryImage() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&LibraryImage), &self);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(self);
  const auto* headers =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<uintptr_t>(self) + dos->e_lfanew);
  const uintptr_t base = reinterpret_cast<uintptr_t>(self);
  return Span(base, base + headers->OptionalHeader.SizeOfImage);
}

// The thread's own record, which holds its stack's bounds (those of the
// fiber that runs, where the thread runs fibers). GCC takes the segment read
// in the system header for an access out of bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
const NT_TIB* ThreadInformation() { return reinterpret_cast<const NT_TIB*>(NtCurrentTeb()); }
#pragma GCC diagnostic pop

struct CallerSearch {
  Span library;
  uintptr_t returnAddress;
  uintptr_t slot;
};

// Each step of the walk reaches the place a frame returns to, kept in the
// slot just below that frame's caller. The walk stops at the first place
// outside the library: that caller entered the library there.
_Unwind_Reason_Code LookAtFrame(_Unwind_Context* context, void* argument) {
  CallerSearch* search = static_cast<CallerSearch*>(argument);
  search->returnAddress = _Unwind_GetIP(context);
  search->slot = _Unwind_GetCFA(context) - sizeof(void*);
  const bool inLibrary = search->returnAddress >= search->library.first &&
                         search->returnAddress < search->library.second;
  return inLibrary ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// The part of the calling thread's stack that holds the frames of the
// library's callers: from the slot that holds the return address of the
// library's innermost entry to the stack's base. The frames of this
// library lie below that slot and may hold anything of a game, its handle,
// its context, old return addresses. Where the walk ends inside the library
// (a frame the unwinder cannot read, or the thread's first frame), from the
// last place it reached; where even that slot cannot be found, the whole
// stack from here on. False when the stack cannot be told.
bool FindCallersStack(Span* stack) {
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const NT_TIB* thread = ThreadInformation();
  const uintptr_t base = reinterpret_cast<uintptr_t>(thread->StackBase);
  if (here < reinterpret_cast<uintptr_t>(thread->StackLimit) || here >= base) return false;
  CallerSearch search{LibraryImage(), 0, 0};
  _Unwind_Backtrace(&LookAtFrame, &search);
  const bool found = search.slot >= here && search.slot < base &&
                     search.slot % sizeof(void*) == 0 &&
                     *reinterpret_cast<const uintptr_t*>(search.slot) == search.returnAddress;
  *stack = Span(found ? search.slot : here, base);
  return true;
}

// Whether code may run from memory that is not marked executable: in a
// 32-bit process without data execution prevention, or where the process
// does not tell.
bool RunsDataAsCode() {
#ifdef _WIN64
  return false;
#else
  using PolicyFunction = BOOL(WINAPI*)(HANDLE, LPDWORD, PBOOL);
  constexpr DWORD kPreventionOn = 1;
  const auto policy = reinterpret_cast<PolicyFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessDEPPolicy")));
  DWORD flags = 0;
  BOOL permanent = FALSE;
  return policy == nullptr || !policy(GetCurrentProcess(), &flags, &permanent) ||
         (flags & kPreventionOn) == 0;
#endif
}

// Whether place, in code that begins at begin, follows a call. The bytes are
// copied through the system: memory unmapped meanwhile fails the copy, and
// what cannot be read may hold a call just as well.
bool FollowsCallAt(uintptr_t place, uintptr_t begin) {
  unsigned char before[8];
  const size_t count = static_cast<size_t>(std::min<uintptr_t>(sizeof before, place - begin));
  if (count == 0) return false;
  SIZE_T read = 0;
  if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(place - count), before,
                         count, &read) ||
      read != count) {
    return true;
  }
  return FollowsCall(before + count, count);
}

// The folder that holds the folder of a file, in lower case and ending in
// '\\'; empty when there is none.
std::wstring GrandFolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash == 0) return std::wstring();
  slash = path.find_last_of(L"\\/", slash - 1);
  if (slash == std::wstring::npos) return std::wstring();
  std::wstring folder = path.substr(0, slash + 1);
  CharLowerBuffW(&folder[0], static_cast<DWORD>(folder.size()));
  return folder;
}

bool IsBelow(std::wstring path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  CharLowerBuffW(&path[0], static_cast<DWORD>(path.size()));
  return path.compare(0, folder.size(), folder) == 0;
}

// What counts as one game's code in the process as it is now, asked of the
// system region by region as the stack's words point there.
class GameCodeNow {
 public:
  GameCodeNow(uintptr_t game, const std::wstring& root, const ProcessCode& before)
      : game_(game), root_(root), before_(before), library_(LibraryImage().first),
        dataRuns_(RunsDataAsCode()) {}

  // Whether word may be a place the game's code returns to.
  bool IsReturnPlace(uintptr_t word) {
    const Region* region = RegionAt(word);
    if (region == nullptr || !region->game) return false;
    if (!region->executable && !dataRuns_) return false;
    return FollowsCallAt(word, region->begin);
  }

 private:
  struct Region {
    uintptr_t begin;
    uintptr_t end;
    bool executable;
    bool game;
  };

  const Region* RegionAt(uintptr_t address) {
    auto after = regions_.upper_bound(address);
    if (after != regions_.begin() && address < std::prev(after)->second.end) {
      return &std::prev(after)->second;
    }
    MEMORY_BASIC_INFORMATION found;
    if (VirtualQuery(reinterpret_cast<void*>(address), &found, sizeof found) != sizeof found ||
        found.State != MEM_COMMIT) {
      return nullptr;
    }
    const uintptr_t begin = reinterpret_cast<uintptr_t>(found.BaseAddress);
    const uintptr_t allocation = reinterpret_cast<uintptr_t>(found.AllocationBase);
    const Region region{begin, begin + found.RegionSize, (found.Protect & kExecutable) != 0,
                        found.Type == MEM_IMAGE ? IsGameModule(allocation)
                                                : !before_.HoldsAllocation(allocation)};
    return &regions_.emplace(begin, region).first->second;
  }

  // Asked once for each module.
  bool IsGameModule(uintptr_t base) {
    auto known = modules_.find(base);
    if (known != modules_.end()) return known->second;
    const std::wstring path = ModulePath(base);
    const bool game = base != library_ &&
                      (base == game_ || !before_.HoldsModule(base, path) || IsBelow(path, root_));
    modules_.emplace(base, game);
    return game;
  }

  const uintptr_t game_;
  const std::wstring root_;
  const ProcessCode& before_;
  const uintptr_t library_;
  const bool dataRuns_;
  std::map<uintptr_t, Region> regions_;
  std::map<uintptr_t, bool> modules_;
};

// What the process held just before the library's first game library was
// loaded, for as long as this library lives, and the folder that holds the
// folder of each game library mapped now.
class Games {
 public:
  Games() : taken_(false) {}

  void BeforeLoad() {
    {
      HostLock::Guard guard(lock_);
      if (taken_) return;
    }
    auto before = std::make_shared<const ProcessCode>(ProcessCode::Take());
    HostLock::Guard guard(lock_);
    if (taken_) return;
    taken_ = true;
    before_ = before;
  }

  void Add(HMODULE game) {
    const std::wstring root = GrandFolderOf(ModulePath(reinterpret_cast<uintptr_t>(game)));
    HostLock::Guard guard(lock_);
    roots_[game] = root;
  }

  void Forget(HMODULE game) {
    if (!ModulePath(reinterpret_cast<uintptr_t>(game)).empty()) return;
    HostLock::Guard guard(lock_);
    roots_.erase(game);
  }

  // False when the game is unknown, or what the process held before games.
  bool Find(HMODULE game, std::wstring* root, std::shared_ptr<const ProcessCode>* before) {
    HostLock::Guard guard(lock_);
    auto found = roots_.find(game);
    if (found == roots_.end() || before_ == nullptr) return false;
    *root = found->second;
    *before = before_;
    return true;
  }

 private:
  HostLock lock_;
  bool taken_;
  std::shared_ptr<const ProcessCode> before_;
  std::map<HMODULE, std::wstring> roots_;
};

Games games;

}  // namespace

void GameCode::BeforeLoad() { games.BeforeLoad(); }

void GameCode::Add(HMODULE game) { games.Add(game); }

void GameCode::Forget(HMODULE game) { games.Forget(game); }

bool GameCode::MayBeOnStack(HMODULE game) {
  std::wstring root;
  std::shared_ptr<const ProcessCode> before;
  Span stack;
  if (!games.Find(game, &root, &before) || !FindCallersStack(&stack)) return true;
  const uintptr_t stackLow = reinterpret_cast<uintptr_t>(ThreadInformation()->StackLimit);
  GameCodeNow code(reinterpret_cast<uintptr_t>(game), root, *before);
  for (uintptr_t slot = stack.first; slot + sizeof(void*) <= stack.second;
       slot += sizeof(void*)) {
    const uintptr_t word = *reinterpret_cast<const uintptr_t*>(slot);
    // Small numbers and places on the stack itself are no code.
    if (word < 0x10000 || (word >= stackLow && word < stack.second)) continue;
    if (code.IsReturnPlace(word)) return true;
  }
  return false;
}

__attribute__((noinline)) void GameCode::WipeStackBelow() {
  // As deep as a game's entry point commonly reaches, and no deeper than the
  // thread has ever used its stack: only pages it used hold anything, and
  // the stack neither grows nor overflows for this (a callback may come
  // from deep down the stack). What lies deeper only makes a game wait
  // longer. The area is allocated first, so nothing that may run below the
  // stack pointer meanwhile (an exception being dispatched) is touched.
  constexpr uintptr_t kMostBytes = 32 * 1024;
  constexpr uintptr_t kMargin = 4 * 1024;
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t used = reinterpret_cast<uintptr_t>(ThreadInformation()->StackLimit);
  if (here <= used + kMargin) return;
  const size_t bytes = static_cast<size_t>(std::min(kMostBytes, here - used - kMargin)) &
                       ~(sizeof(uintptr_t) - 1);
  volatile unsigned char* area = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
  for (size_t i = 0; i < bytes; i += sizeof(uintptr_t)) {
    *reinterpret_cast<volatile uintptr_t*>(area + i) = 0;
  }
}
