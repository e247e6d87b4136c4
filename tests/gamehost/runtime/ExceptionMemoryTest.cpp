// The memory of thrown exceptions that the plug-in libraries allocate
// themselves: this program links it in place of the runtime's, as the
// libraries do. The runtime finds its headers in front of a thrown object by
// their sizes alone; each test shows that the header it uses starts exactly
// at a heap block of the size allocated for it.
#include <windows.h>

#include <cxxabi.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <exception>

namespace {

// The ABI's headers as this toolchain lays them out: in front of a thrown
// object (__cxa_refcounted_exception), and the whole of a dependent
// exception (__cxa_dependent_exception).
const size_t kRefcountedHeader = sizeof(void*) == 4 ? 96 : 160;
const size_t kDependentHeader = sizeof(void*) == 4 ? 80 : 144;

// The header of the exception the calling thread handles now (the first
// field of the runtime's per-thread record).
void* CaughtHeader() { return *reinterpret_cast<void**>(abi::__cxa_get_globals()); }

TEST(ExceptionMemory, AThrownObjectFollowsItsHeaderInABlockOfItsOwn) {
  try {
    throw 42;
  } catch (int& value) {
    char* block = reinterpret_cast<char*>(&value) - kRefcountedHeader;
    EXPECT_EQ(kRefcountedHeader + sizeof(int), _msize(block));
    // The block starts with the reference count that exception pointers
    // share: taking one raises it.
    volatile int* references = reinterpret_cast<int*>(block);
    const int before = *references;
    std::exception_ptr kept = std::current_exception();
    EXPECT_EQ(before + 1, *references);
  }
}

TEST(ExceptionMemory, ARethrownExceptionPointerIsADependentBlockOfItsOwn) {
  std::exception_ptr kept = std::make_exception_ptr(7);
  try {
    std::rethrow_exception(kept);
  } catch (int& value) {
    EXPECT_EQ(7, value);
    void* header = CaughtHeader();
    EXPECT_EQ(kDependentHeader, _msize(header));
    // Its first field is the thrown object it throws again.
    EXPECT_EQ(static_cast<void*>(&value), *static_cast<void**>(header));
  }
}

}  // namespace
