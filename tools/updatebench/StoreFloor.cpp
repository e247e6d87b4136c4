/*
 * Creates a package file of fixed size holding only a header and an empty first index block, then
 * appends entries to it one at a time through short-lived mapped views. Each append takes an
 * exclusive lock on the file's first four bytes, then writes the data, the header's used end, the
 * slot, the block's count and last the header's counter, flushing each. When the tail block is
 * full, a new block is placed at the used end and linked from the old one. The tail block's offset
 * is kept in tail_ rather than read back, and ok_ stays false after the first failure.
 */
#include "StoreFloor.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DownloadPackageWalker.h"

using FileSystem::IndexBlockHeader;
using FileSystem::PackageHeader;

// One mapped piece of the package, unmapped when it goes.
class StoreFloor::View {
 public:
  View(HANDLE mapping, uint32_t granularity, uint32_t offset, uint32_t size) {
    // Views must start on an allocation-granularity boundary, so the view starts lower and data_
    // points past the gap: with granularity 65536, offset 70000 and size 16, start is 65536, size_
    // is 4480 and data_ is base + 4464.
    const uint32_t start = offset - offset % granularity;
    size_ = offset - start + size;
    base_ = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, start, size_);
    if (base_ != nullptr) data_ = static_cast<uint8_t*>(base_) + (offset - start);
  }
  ~View() {
    if (base_ != nullptr) UnmapViewOfFile(base_);
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  bool Ok() const { return base_ != nullptr; }
  uint8_t* Data() const { return data_; }
  bool Flush() const { return FlushViewOfFile(base_, size_) != 0; }

 private:
  void* base_ = nullptr;
  uint8_t* data_ = nullptr;
  SIZE_T size_ = 0;
};

StoreFloor::StoreFloor(const std::string& path, uint32_t maxSize) : size_(maxSize) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  granularity_ = info.dwAllocationGranularity;
  file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return;
  // CREATE_ALWAYS empties any existing file, and mapping maxSize bytes grows the file to that
  // size; on either early return ok_ stays false, so Append refuses every entry.
  mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READWRITE, 0, maxSize, nullptr);
  if (mapping_ == nullptr) return;
  uint8_t block[FileSystem::kBlockHeaderSize];
  FileSystem::WriteBlockHeader(block, IndexBlockHeader{FileSystem::kBlockCapacity, 0, 0});
  uint8_t header[FileSystem::kPackageHeaderSize];
  FileSystem::WritePackageHeader(
      header, PackageHeader{FileSystem::kPackageMagic, 0, FileSystem::kEmptyUsedEnd});
  // ok_ is true only if both the first block and the header were written and flushed.
  ok_ = Put(FileSystem::kFirstBlockOffset, block, sizeof block) && Put(0, header, sizeof header);
}

StoreFloor::~StoreFloor() {
  if (mapping_ != nullptr) CloseHandle(mapping_);
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

// Each Entry points into its image's bytes, so the images must outlive the entries; slot.offset is
// relative to the image's start.
std::vector<StoreFloor::Entry> StoreFloor::EntriesOf(
    const std::vector<std::vector<uint8_t>>& images) {
  std::vector<Entry> entries;
  for (const std::vector<uint8_t>& image : images) {
    FileSystem::WalkDownloadPackage(image.data(), static_cast<uint32_t>(image.size()),
                                    [&](const FileSystem::FileIndexEntry& slot) {
                                      entries.push_back(Entry{image.data() + slot.offset, slot});
                                      return true;
                                    });
  }
  return entries;
}

uint32_t StoreFloor::Counter() {
  View header(mapping_, granularity_, 0, FileSystem::kPackageHeaderSize);
  // A view that cannot be mapped reads as 0, the same as a package with nothing written.
  return header.Ok() ? FileSystem::ParsePackageHeader(header.Data()).counter : 0;
}

bool StoreFloor::Put(uint32_t offset, const void* bytes, uint32_t size) {
  View view(mapping_, granularity_, offset, size);
  if (!view.Ok()) return false;
  std::memcpy(view.Data(), bytes, size);
  return view.Flush();
}

// The tail block is full: a new one at the used end, announced by the header
// and linked from the old tail. Its view serves the count of the entry.
std::unique_ptr<StoreFloor::View> StoreFloor::AddBlock(View* header, View* tail,
                                                       const PackageHeader& seen,
                                                       uint32_t* usedEnd) {
  const uint32_t at = *usedEnd;
  // The new block goes at the current used end and takes kBlockSize bytes of it.
  std::unique_ptr<View> block(new View(mapping_, granularity_, at, FileSystem::kBlockHeaderSize));
  if (!block->Ok()) return nullptr;
  FileSystem::WriteBlockHeader(block->Data(),
                               IndexBlockHeader{FileSystem::kBlockCapacity, 0, 0});
  if (!block->Flush()) return nullptr;
  *usedEnd = at + FileSystem::kBlockSize;
  FileSystem::WritePackageHeader(header->Data(),
                                 PackageHeader{FileSystem::kPackageMagic, seen.counter, *usedEnd});
  // The old tail's header gets the new block's offset at byte 8.
  FileSystem::WriteU32(tail->Data() + 8, at);
  if (!header->Flush() || !tail->Flush()) return nullptr;
  // tail_ moves only after the header and the old tail were both flushed.
  tail_ = at;
  return block;
}

bool StoreFloor::Append(const Entry& entry) {
  if (!ok_) return false;
  OVERLAPPED range = {};
  // The lock covers bytes 0 to 3 only; a failed lock also sets ok_ false, so later appends refuse.
  if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 4, 0, &range)) return ok_ = false;
  const bool written = AppendLocked(entry);
  UnlockFileEx(file_, 0, 4, 0, &range);
  return ok_ = written;
}

// Data, slot, count and header, in that order, each flushed.
bool StoreFloor::AppendLocked(const Entry& entry) {
  View header(mapping_, granularity_, 0, FileSystem::kPackageHeaderSize);
  std::unique_ptr<View> tail(
      new View(mapping_, granularity_, tail_, FileSystem::kBlockHeaderSize));
  if (!header.Ok() || !tail->Ok()) return false;
  const PackageHeader seen = FileSystem::ParsePackageHeader(header.Data());
  uint32_t usedEnd = seen.usedEnd;
  uint32_t count = FileSystem::ParseBlockHeader(tail->Data()).count;
  if (count >= FileSystem::kBlockCapacity) {
    tail = AddBlock(&header, tail.get(), seen, &usedEnd);
    if (tail == nullptr) return false;
    // The entry takes the new block's first slot.
    count = 0;
  }
  // The area reserved for the data is never smaller than the data, as in
  // the store.
  const uint32_t capacity = std::max(entry.slot.capacity, entry.slot.storedSize);
  // The first test keeps size_ - usedEnd from wrapping; with size_ 1000, usedEnd 900 and capacity
  // 200, 200 > 100 refuses the entry.
  if (usedEnd > size_ || capacity > size_ - usedEnd) return false;
  if (entry.slot.storedSize > 0 && !Put(usedEnd, entry.data, entry.slot.storedSize))
    return false;
  const uint32_t end = usedEnd + capacity;
  // The used end moves past the reserved area before the slot exists, with the counter unchanged.
  FileSystem::WritePackageHeader(header.Data(),
                                 PackageHeader{FileSystem::kPackageMagic, seen.counter, end});
  if (!header.Flush()) return false;
  FileSystem::FileIndexEntry slot = entry.slot;
  slot.offset = usedEnd;
  slot.capacity = capacity;
  uint8_t bytes[FileSystem::kIndexEntrySize];
  FileSystem::WriteIndexEntry(bytes, slot);
  if (!Put(static_cast<uint32_t>(FileSystem::SlotOffset(tail_, count)), bytes, sizeof bytes))
    return false;
  // The block's count sits at byte 4 of its header.
  FileSystem::WriteU32(tail->Data() + 4, count + 1);
  if (!tail->Flush()) return false;
  // The counter goes up only after data, slot and count are flushed, one per entry, which Counter
  // relies on.
  FileSystem::WritePackageHeader(header.Data(),
                                 PackageHeader{FileSystem::kPackageMagic, seen.counter + 1, end});
  return header.Flush();
}
