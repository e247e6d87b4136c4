// The decode buffers are shared by the whole process; a library that a
// browser loads and unloads must not leave its kept buffers behind on every
// unload.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

typedef int (*TakeAndGiveBufferFunction)(uint32_t size);

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Committed private memory of the process, in bytes: where the heap's large
// blocks live, whatever heap the runtime uses.
uint64_t CommittedPrivateBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  const char* address = nullptr;
  while (VirtualQuery(address, &info, sizeof(info)) == sizeof(info)) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

// One load of the library that decodes into a buffer of size bytes, gives
// it back and is freed; false when a step failed.
bool VisitOnce(uint32_t size) {
  HMODULE module = LoadLibraryA((ProgramFolder() + "decode_holder.dll").c_str());
  if (module == nullptr) return false;
  auto takeAndGive = reinterpret_cast<TakeAndGiveBufferFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "TakeAndGiveBuffer")));
  const bool used = takeAndGive != nullptr && takeAndGive(size) == 1;
  FreeLibrary(module);
  return used && GetModuleHandleA("decode_holder.dll") == nullptr;
}

}  // namespace

TEST(DecodeBuffers, AnUnloadedLibraryKeepsNoneOfItsBuffers) {
  const uint32_t kBuffer = 1024 * 1024;
  const int kLoads = 24;
  ASSERT_TRUE(VisitOnce(kBuffer));  // what a first load settles for good
  const uint64_t before = CommittedPrivateBytes();
  for (int i = 0; i < kLoads; ++i) ASSERT_TRUE(VisitOnce(kBuffer)) << "load " << i;
  const uint64_t after = CommittedPrivateBytes();
  const int64_t grown = static_cast<int64_t>(after) - static_cast<int64_t>(before);
  std::printf("decode buffers: %d loads of a library that used a %u-byte buffer: %lld bytes "
              "more committed\n",
              kLoads, kBuffer, static_cast<long long>(grown));
  // Each load that kept its buffer would add a whole buffer.
  EXPECT_LT(grown, int64_t{kBuffer} * 4);
}
