/*
 * Takes a snapshot of the code in the current process. Take first clears the object, so nothing
 * from an earlier snapshot remains. ListModules then fills the module table from a toolhelp
 * snapshot, sorted by base address. ListAllocations must run after it, because it calls ModuleAt
 * to skip regions inside modules. Each lookup relies on these sorted tables.
 */
#include "ProcessCode.h"

#include <tlhelp32.h>

#include <algorithm>

namespace {

// Tested with a bitwise and, so modifier bits such as PAGE_GUARD on a region do not hide that it
// can execute.
constexpr DWORD kExecutable =
    PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

}  // namespace

bool ProcessCode::Take(ProcessCode* code) {
  *code = ProcessCode();
  // Only a failed module list fails the snapshot; an empty allocation list is a valid result.
  if (!code->ListModules()) return false;
  code->ListAllocations();
  return true;
}

bool ProcessCode::ListModules() {
  HANDLE list = INVALID_HANDLE_VALUE;
  // The list fails now and then while another thread loads a module.
  for (int attempt = 0; attempt < 8 && list == INVALID_HANDLE_VALUE; ++attempt) {
    list = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    // Only ERROR_BAD_LENGTH is retried, up to 8 attempts in all; any other error stops at once.
    if (list == INVALID_HANDLE_VALUE && GetLastError() != ERROR_BAD_LENGTH) break;
  }
  if (list == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(list, &entry); more; more = Module32NextW(list, &entry)) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
    modules_.push_back(Module{base, base + entry.modBaseSize, entry.szExePath});
  }
  CloseHandle(list);
  std::sort(modules_.begin(), modules_.end(),
            [](const Module& a, const Module& b) { return a.begin < b.begin; });
  // A process with no listed module counts as a failure.
  return !modules_.empty();
}

void ProcessCode::ListAllocations() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  uintptr_t address = reinterpret_cast<uintptr_t>(system.lpMinimumApplicationAddress);
  const uintptr_t last = reinterpret_cast<uintptr_t>(system.lpMaximumApplicationAddress);
  MEMORY_BASIC_INFORMATION region;
  // The walk stops at the top of user addresses, at a failed query, or at a zero-sized region.
  // Each step jumps to the end of the current region, so free and reserved ranges are passed over
  // too.
  while (address < last &&
         VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == sizeof region &&
         region.RegionSize != 0) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
    if (region.State == MEM_COMMIT && (region.Protect & kExecutable) != 0 &&
        ModuleAt(base) == nullptr) {
      // The allocation base is stored, not the region base, so several executable regions of one
      // allocation become one entry after sorting and unique.
      allocations_.push_back(reinterpret_cast<uintptr_t>(region.AllocationBase));
    }
    address = base + region.RegionSize;
  }
  std::sort(allocations_.begin(), allocations_.end());
  allocations_.erase(std::unique(allocations_.begin(), allocations_.end()), allocations_.end());
}

const ProcessCode::Module* ProcessCode::ModuleAt(uintptr_t address) const {
  // The module just before the first one that begins after address is the only candidate. Example:
  // modules [0x1000,0x2000) and [0x5000,0x6000). Address 0x5800 gives the second module. Address
  // 0x3000 finds the first module, but 0x3000 is not below 0x2000, so the result is null.
  auto after = std::upper_bound(modules_.begin(), modules_.end(), address,
                                [](uintptr_t value, const Module& m) { return value < m.begin; });
  if (after == modules_.begin()) return nullptr;
  const Module& module = *std::prev(after);
  return address < module.end ? &module : nullptr;
}

// The module usually comes from an earlier snapshot. The path must match exactly, including case.
bool ProcessCode::Holds(const Module& module) const {
  const Module* same = ModuleAt(module.begin);
  return same != nullptr && same->begin == module.begin && same->end == module.end &&
         same->path == module.path;
}

// Matches only an exact allocation base, not an address inside the allocation.
bool ProcessCode::HoldsAllocation(uintptr_t base) const {
  return std::binary_search(allocations_.begin(), allocations_.end(), base);
}
