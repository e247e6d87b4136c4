// SHA-256 (FIPS 180-4) over bytes given in pieces. Free of Windows headers
// and of the system's cryptography, which the oldest Windows versions the
// programs run on lack, so that every program and the build compute the
// same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  typedef std::array<uint8_t, 32> Digest;

  Sha256();

  void Add(const void* data, size_t size);
  // The digest of everything added; the object is spent afterwards.
  Digest Finish();

  static Digest Of(const std::string& bytes);

 private:
  void Compress(const uint8_t* block);

  uint32_t state_[8];
  uint8_t block_[64];
  size_t blockUsed_;
  uint64_t totalBytes_;
};
