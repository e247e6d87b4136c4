// A library that decodes into the process's decode buffers and hands the
// buffer back, as a plug-in's file object does: the unload test loads it,
// calls it and frees it many times.
#include <windows.h>

#include "store/DecodeBuffers.h"

// Takes a buffer of size bytes and gives it back; 1 when one could be had.
extern "C" __declspec(dllexport) int TakeAndGiveBuffer(uint32_t size) {
  char* buffer = FileSystem::DecodeBuffers::Take(size);
  if (buffer == nullptr) return 0;
  // Touch every page, as a decode does.
  for (uint32_t i = 0; i < size; i += 4096) buffer[i] = 1;
  FileSystem::DecodeBuffers::Give(buffer, size);
  return 1;
}
