#include "ProcessCode.h"

#include <algorithm>

std::wstring ModulePath(uintptr_t base) {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(base), path.data(),
                                          static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return std::wstring();
  return std::wstring(path.data(), length);
}

ProcessCode ProcessCode::Take() {
  ProcessCode code;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  uintptr_t address = reinterpret_cast<uintptr_t>(system.lpMinimumApplicationAddress);
  const uintptr_t last = reinterpret_cast<uintptr_t>(system.lpMaximumApplicationAddress);
  MEMORY_BASIC_INFORMATION region;
  while (address < last &&
         VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == sizeof region &&
         region.RegionSize != 0) {
    const uintptr_t allocation = reinterpret_cast<uintptr_t>(region.AllocationBase);
    if (region.State != MEM_FREE &&
        (code.allocations_.empty() || code.allocations_.back() != allocation)) {
      code.allocations_.push_back(allocation);
      if (region.Type == MEM_IMAGE) code.modules_.emplace_back(allocation, ModulePath(allocation));
    }
    address = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  }
  std::sort(code.allocations_.begin(), code.allocations_.end());
  code.allocations_.erase(std::unique(code.allocations_.begin(), code.allocations_.end()),
                          code.allocations_.end());
  std::sort(code.modules_.begin(), code.modules_.end());
  return code;
}

bool ProcessCode::HoldsModule(uintptr_t base, const std::wstring& path) const {
  return std::binary_search(modules_.begin(), modules_.end(), std::make_pair(base, path));
}

bool ProcessCode::HoldsAllocation(uintptr_t base) const {
  return std::binary_search(allocations_.begin(), allocations_.end(), base);
}
