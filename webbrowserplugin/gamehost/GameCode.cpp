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
constexpr DWORD kExecutableAndReadable =
    PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// The executable sections of the module mapped at image; the whole image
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

// The folder of a module's file, in lower case and ending in '\\'; empty
// when it cannot be told.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::wstring();
  std::wstring folder = path.substr(0, slash + 1);
  CharLowerBuffW(&folder[0], static_cast<DWORD>(folder.size()));
  return folder;
}

std::wstring ModuleFolder(HMODULE module) {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return std::wstring();
  return FolderOf(std::wstring(path.data(), length));
}

// What counts as one game's code in the process as it is now.
class GameCodeNow {
 public:
  GameCodeNow(const ProcessCode& now, const ProcessCode& before, uintptr_t game,
              const std::wstring& folder)
      : now_(now), before_(before) {
    for (const ProcessCode::Module& module : now.Modules()) {
      if (module.begin == game || !before.Holds(module) ||
          (!folder.empty() && FolderOf(module.path).compare(0, folder.size(), folder) == 0)) {
        AddCodeOf(Span(module.begin, module.end), &modules_);
      }
    }
    std::sort(modules_.begin(), modules_.end());
  }

  // Whether word may be a place the game's code returns to.
  bool IsReturnPlace(uintptr_t word) {
    if (now_.ModuleAt(word) != nullptr) {
      auto after = std::upper_bound(modules_.begin(), modules_.end(), Span(word, UINTPTR_MAX));
      if (after == modules_.begin() || word >= std::prev(after)->second) return false;
      return FollowsCall(reinterpret_cast<const unsigned char*>(word),
                         word - std::prev(after)->first);
    }
    return IsReturnPlaceOutsideModules(word);
  }

 private:
  // Executable memory in no module: code generated or mapped by hand. What
  // the process held before the game's first library came is not the game's.
  bool IsReturnPlaceOutsideModules(uintptr_t word) {
    const MEMORY_BASIC_INFORMATION* region = RegionAt(word);
    if (region == nullptr || region->State != MEM_COMMIT || (region->Protect & kExecutable) == 0 ||
        before_.HoldsAllocation(reinterpret_cast<uintptr_t>(region->AllocationBase))) {
      return false;
    }
    // Code that cannot be read may hold a call just as well.
    if ((region->Protect & kExecutableAndReadable) == 0) return true;
    return FollowsCall(reinterpret_cast<const unsigned char*>(word),
                       word - reinterpret_cast<uintptr_t>(region->BaseAddress));
  }

  // The region of memory that holds address, asked of the system once.
  const MEMORY_BASIC_INFORMATION* RegionAt(uintptr_t address) {
    for (const MEMORY_BASIC_INFORMATION& region : regions_) {
      const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
      if (address >= base && address - base < region.RegionSize) return &region;
    }
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) != sizeof region) {
      return nullptr;
    }
    regions_.push_back(region);
    return &regions_.back();
  }

  const ProcessCode& now_;
  const ProcessCode& before_;
  std::vector<Span> modules_;
  std::vector<MEMORY_BASIC_INFORMATION> regions_;
};

// What the process held just before the first game library was loaded, for
// as long as this library lives (an engine a game left loaded is still a
// game's code when the game runs again), and the folder of each game library
// mapped now.
class Games {
 public:
  Games() : taken_(false), known_(false) {}

  void BeforeLoad() {
    {
      HostLock::Guard guard(lock_);
      if (taken_) return;
    }
    ProcessCode before;
    const bool known = ProcessCode::Take(&before);
    HostLock::Guard guard(lock_);
    if (taken_) return;
    taken_ = true;
    known_ = known;
    before_ = std::make_shared<const ProcessCode>(std::move(before));
  }

  void Add(HMODULE game) {
    const std::wstring folder = ModuleFolder(game);
    HostLock::Guard guard(lock_);
    folders_[game] = folder;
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
    folders_.erase(game);
  }

  // False when the game is unknown, or what the process held before games.
  bool Find(HMODULE game, std::wstring* folder, std::shared_ptr<const ProcessCode>* before) {
    HostLock::Guard guard(lock_);
    auto found = folders_.find(game);
    if (found == folders_.end() || !known_) return false;
    *folder = found->second;
    *before = before_;
    return true;
  }

 private:
  HostLock lock_;
  bool taken_;
  bool known_;
  std::shared_ptr<const ProcessCode> before_;
  std::map<HMODULE, std::wstring> folders_;
};

Games games;

}  // namespace

void GameCode::BeforeLoad() { games.BeforeLoad(); }

void GameCode::Add(HMODULE game) { games.Add(game); }

void GameCode::Forget(HMODULE game) { games.Forget(game); }

bool GameCode::MayBeOnStack(HMODULE game) {
  std::wstring folder;
  std::shared_ptr<const ProcessCode> before;
  ProcessCode now;
  Span stack;
  if (!games.Find(game, &folder, &before) || !ProcessCode::Take(&now) ||
      !FindCallersStack(&stack)) {
    return true;
  }
  const NT_TIB* thread = ThreadInformation();
  const uintptr_t stackLow = reinterpret_cast<uintptr_t>(thread->StackLimit);
  GameCodeNow code(now, *before, reinterpret_cast<uintptr_t>(game), folder);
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
