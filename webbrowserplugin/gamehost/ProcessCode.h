// What a process holds at one moment that code may lie in: its modules, by
// base address and file, and its other allocations of memory (code a
// program generates, or maps itself from its own packages).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ProcessCode {
 public:
  // What the process holds now.
  static ProcessCode Take();

  // Whether the same file was mapped at base.
  bool HoldsModule(uintptr_t base, const std::wstring& path) const;
  // Whether an allocation began at base.
  bool HoldsAllocation(uintptr_t base) const;

 private:
  // Sorted by base.
  std::vector<std::pair<uintptr_t, std::wstring>> modules_;
  std::vector<uintptr_t> allocations_;
};

// The file of the module mapped at base; empty when the system's loader
// knows none there.
std::wstring ModulePath(uintptr_t base);
