// The code a process holds at one moment: its modules, by address range and
// file, and the allocations of executable memory that lie in no module (code
// a program generates, or maps itself from its own packages).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class ProcessCode {
 public:
  struct Module {
    uintptr_t begin;
    uintptr_t end;
    std::wstring path;
  };

  // What the process holds now; false when its modules cannot be listed.
  static bool Take(ProcessCode* code);

  // Sorted by address.
  const std::vector<Module>& Modules() const { return modules_; }
  // The module that holds address, null when none does.
  const Module* ModuleAt(uintptr_t address) const;
  // Whether the same file was mapped at the same place.
  bool Holds(const Module& module) const;
  // Whether the allocation that starts at base held executable memory.
  bool HoldsAllocation(uintptr_t base) const;

 private:
  bool ListModules();
  void ListAllocations();

  std::vector<Module> modules_;
  std::vector<uintptr_t> allocations_;
};
