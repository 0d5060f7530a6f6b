// Feeds arbitrary received bytes, in arbitrary pieces, to the counted block
// receiver: a block is whole only with exactly the counted bytes between its
// tokens, it never holds more than its count, and pieces never change the
// outcome. An odd second byte makes the receiver await a request's echo
// first.
#include <cstddef>
#include <cstdint>

#include "flash/block_receiver.h"
#include "fuzz_require.h"

using namespace vk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte is the count, the second the size of the pieces.
  uint32_t count = data[0];
  size_t piece = data[1] % 17 + 1;
  const char* request = data[1] % 2 == 1 ? "rbmc Temp.txt 1 2\r" : "";
  data += 2;
  size -= 2;
  BlockReceiver whole(count, request);
  size_t usedWhole = whole.feed(data, size);
  BlockReceiver pieces(count, request);
  size_t usedPieces = 0;
  for (size_t at = 0; at < size; at += piece) {
    size_t take = size - at < piece ? size - at : piece;
    usedPieces += pieces.feed(data + at, take);
    require(pieces.data().size() <= count);
    if (pieces.done()) break;
  }
  require(whole.state() == pieces.state());
  require(usedWhole == usedPieces);
  require(whole.data() == pieces.data());
  if (whole.whole()) {
    require(whole.data().size() == count);
    require(usedWhole >= count + 8);
    require(data[usedWhole - 4] == 'J' && data[usedWhole - 1] == 'E');
  }
  return 0;
}
