// SHA-256 against the examples of FIPS 180-4 and NIST's test vectors.
#include <gtest/gtest.h>

#include <string>

#include "Sha256.h"

namespace {

std::string Hex(const Sha256::Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
            Hex(Sha256::Of("")));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            Hex(Sha256::Of("abc")));
  EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
            Hex(Sha256::Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")));
  EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
            Hex(Sha256::Of(std::string(1000000, 'a'))));
}

// Padding puts the length in a block of its own when the last block has no
// room for it: every length around the block size.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string text(200, 'x');
  for (size_t length = 50; length <= 130; ++length) {
    const std::string whole = text.substr(0, length);
    for (size_t cut : {size_t(0), size_t(1), length / 2, length}) {
      Sha256 hash;
      hash.Add(whole.data(), cut);
      hash.Add(whole.data() + cut, length - cut);
      EXPECT_EQ(Hex(Sha256::Of(whole)), Hex(hash.Finish())) << length << " " << cut;
    }
  }
  EXPECT_EQ("771c8bf33bbaea2ebc52d77cbd010185bc7ec53a0a44860cf8d3e352cebc4462",
            Hex(Sha256::Of(std::string(55, 'a') + "b")));
}

}  // namespace
