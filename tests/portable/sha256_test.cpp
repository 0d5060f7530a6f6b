// SHA-256 against the FIPS 180-2 examples, fed whole and in odd pieces.
#include "flash/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

const struct {
  const char* name;
  std::string message;
  const char* digest;
} kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, FipsExamples) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(sha256Hex(reinterpret_cast<const uint8_t*>(v.message.data()), v.message.size()),
              v.digest)
        << v.name;
  }
}

// Pieces that straddle the 64-byte blocks and the padding's boundary.
TEST(Sha256, PiecesGiveTheSameDigest) {
  for (const auto& v : kVectors) {
    for (size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
      Sha256 hash;
      for (size_t at = 0; at < v.message.size(); at += piece) {
        hash.update(std::string_view(v.message).substr(at, piece));
      }
      EXPECT_EQ(hexDigest(hash.finish()), v.digest) << v.name << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace vk
