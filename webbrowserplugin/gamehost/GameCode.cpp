#include "GameCode.h"

#include <tlhelp32.h>
#include <unwind.h>

#include <algorithm>
#include <map>
#include <utility>

#include "HostLock.h"

namespace {

using Span = std::pair<uintptr_t, uintptr_t>;

// The modules the process has loaded now; known is false when they cannot
// be listed.
GameCode::Snapshot ListModules() {
  GameCode::Snapshot snapshot{false, {}};
  HANDLE list = INVALID_HANDLE_VALUE;
  // The list fails now and then while another thread loads a module.
  for (int attempt = 0; attempt < 8 && list == INVALID_HANDLE_VALUE; ++attempt) {
    list = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (list == INVALID_HANDLE_VALUE && GetLastError() != ERROR_BAD_LENGTH) break;
  }
  if (list == INVALID_HANDLE_VALUE) return snapshot;
  MODULEENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(list, &entry); more; more = Module32NextW(list, &entry)) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
    snapshot.modules.emplace_back(base, base + entry.modBaseSize);
  }
  CloseHandle(list);
  std::sort(snapshot.modules.begin(), snapshot.modules.end());
  snapshot.known = !snapshot.modules.empty();
  return snapshot;
}

// The executable sections of the module mapped at span; the whole image
// where its headers do not say.
void AddCodeOf(const Span& image, std::vector<Span>* code) {
  const uintptr_t size = image.second - image.first;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.first);
  if (size < sizeof *dos + sizeof(IMAGE_NT_HEADERS) || dos->e_magic != IMAGE_DOS_SIGNATURE ||
      dos->e_lfanew <= 0 ||
      static_cast<uintptr_t>(dos->e_lfanew) > size - sizeof(IMAGE_NT_HEADERS)) {
    code->push_back(image);
    return;
  }
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.first + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
  const uintptr_t tableEnd = reinterpret_cast<uintptr_t>(
      section + headers->FileHeader.NumberOfSections);
  if (headers->Signature != IMAGE_NT_SIGNATURE || tableEnd > image.second) {
    code->push_back(image);
    return;
  }
  for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
    if ((section->Characteristics & (IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_CNT_CODE)) == 0) continue;
    const uintptr_t begin = image.first + section->VirtualAddress;
    const uintptr_t length = std::max<uintptr_t>(section->Misc.VirtualSize, section->SizeOfRawData);
    code->emplace_back(std::min(begin, image.second), std::min(begin + length, image.second));
  }
}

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

// Whether a word of stack points into one of code (sorted, not overlapping).
bool AnyWordIn(const Span& stack, const std::vector<Span>& code) {
  if (code.empty()) return false;
  const uintptr_t lowest = code.front().first;
  const uintptr_t highest = code.back().second;
  uintptr_t slot = (stack.first + sizeof(void*) - 1) & ~(uintptr_t{sizeof(void*)} - 1);
  for (; slot + sizeof(void*) <= stack.second; slot += sizeof(void*)) {
    const uintptr_t word = *reinterpret_cast<const uintptr_t*>(slot);
    if (word < lowest || word >= highest) continue;
    auto after = std::upper_bound(code.begin(), code.end(), Span(word, UINTPTR_MAX));
    if (after != code.begin() && word < std::prev(after)->second) return true;
  }
  return false;
}

bool Contains(const GameCode::Snapshot& snapshot, const Span& module) {
  return std::binary_search(snapshot.modules.begin(), snapshot.modules.end(), module);
}

// What the process had loaded just before each game library the host loaded
// was first mapped, by the library's module handle, for as long as it stays
// mapped.
class Games {
 public:
  void Add(HMODULE game, const GameCode::Snapshot& before) {
    HostLock::Guard guard(lock_);
    games_.emplace(game, before);
  }

  void Forget(HMODULE game) {
    HMODULE mapped = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(game), &mapped) &&
        mapped == game) {
      return;
    }
    HostLock::Guard guard(lock_);
    games_.erase(game);
  }

  // The code of game as things are now: false when it cannot be told.
  bool CodeOf(HMODULE game, std::vector<Span>* code) {
    GameCode::Snapshot before{false, {}};
    {
      HostLock::Guard guard(lock_);
      auto found = games_.find(game);
      if (found == games_.end()) return false;
      before = found->second;
    }
    const GameCode::Snapshot now = ListModules();
    if (!before.known || !now.known) return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(game);
    bool gameListed = false;
    for (const Span& module : now.modules) {
      const bool isGame = module.first == base;
      gameListed = gameListed || isGame;
      if (isGame || !Contains(before, module)) AddCodeOf(module, code);
    }
    std::sort(code->begin(), code->end());
    return gameListed;
  }

 private:
  HostLock lock_;
  std::map<HMODULE, GameCode::Snapshot> games_;
};

Games games;

}  // namespace

GameCode::Snapshot GameCode::Loaded() { return ListModules(); }

void GameCode::Add(HMODULE game, const Snapshot& before) { games.Add(game, before); }

void GameCode::Forget(HMODULE game) { games.Forget(game); }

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

bool GameCode::MayBeOnStack(HMODULE game) {
  std::vector<Span> code;
  Span stack;
  if (!games.CodeOf(game, &code) || !FindCallersStack(&stack)) return true;
  return AnyWordIn(stack, code);
}
