// The least that storing a download's entries can cost when every entry is
// appended to a package the way the store's write rule asks: inside the
// package's cross-process lock, through short-lived views of its own for the
// package header, the block header, the data and the slot, each piece
// flushed before the next. Nothing else: no index, no lookups, no
// re-encoding, no logging. The update benchmark times it beside the
// library's adder, which can only come near it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PackageFormat.h"

class StoreFloor {
 public:
  // One entry of a download image: its slot and its stored bytes.
  struct Entry {
    const uint8_t* data;
    FileSystem::FileIndexEntry slot;
  };

  // A new package of maxSize bytes at path with an empty index.
  StoreFloor(const std::string& path, uint32_t maxSize);
  ~StoreFloor();
  StoreFloor(const StoreFloor&) = delete;
  StoreFloor& operator=(const StoreFloor&) = delete;

  bool Ok() const { return ok_; }
  // The package's change counter: one per entry written.
  uint32_t Counter();
  // False once an entry did not fit or a view could not be mapped.
  bool Append(const Entry& entry);

  // Every used entry of every image, in the order the adder stores them.
  static std::vector<Entry> EntriesOf(const std::vector<std::vector<uint8_t>>& images);

 private:
  class View;

  bool AppendLocked(const Entry& entry);
  bool Put(uint32_t offset, const void* bytes, uint32_t size);
  std::unique_ptr<View> AddBlock(View* header, View* tail, const FileSystem::PackageHeader& seen,
                                 uint32_t* usedEnd);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  uint32_t size_ = 0;
  uint32_t granularity_ = 65536;
  uint32_t tail_ = FileSystem::kFirstBlockOffset;  // the block that takes the next slot
  bool ok_ = false;
};
