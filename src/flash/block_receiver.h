// One counted block reply of the bootloader: after the echo of its request
// and its ":rbmc=" line it sends
// "JEXS", exactly the requested number of bytes and "JEXE", with no length
// field or checksum of its own. The receiver takes received bytes as they come
// (no thread, no port); text before ":rbmc=" and noise between it and "JEXS"
// are skipped, the data bytes are taken in bulk, and the block is whole only
// when the four bytes right after the counted data are "JEXE". A block that is
// short or long shows as a wrong end token (or as no end at all, which the
// caller's time limit ends). Given the request, the receiver takes nothing
// before the request's echo: a late reply to an earlier request (its echo
// names another address or length) is passed over whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

class BlockReceiver {
 public:
  enum class State {
    echo,      // waiting for the echo of the request
    header,    // waiting for ":rbmc="
    mark,      // waiting for "JEXS"
    data,      // taking the counted bytes
    endToken,  // taking the four bytes after them
    whole,     // framed and counted as announced
    bad,       // wrong end token
    refused,   // the bootloader answered "F   " instead of a block
  };

  explicit BlockReceiver(uint32_t count = 0, std::string_view request = {}) {
    reset(count, request);
  }

  // Starts over for a block of `count` bytes; with `request` (the command
  // line as sent, terminator included), only after its echo.
  void reset(uint32_t count, std::string_view request = {});

  // Takes bytes from `bytes`; returns how many it used. Once the receiver is
  // done it uses none, so whatever follows the block stays with the caller.
  size_t feed(const uint8_t* bytes, size_t size);
  size_t feed(std::string_view text) {
    return feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  // How many bytes may be taken now without reading past the block's end:
  // one while a token is looked for, else what is left of the data and the
  // end token.
  size_t bytesWithinBlock() const;

  State state() const { return state_; }
  bool done() const { return state_ >= State::whole; }
  bool whole() const { return state_ == State::whole; }
  // The data bytes received so far (all of them once whole).
  const std::vector<uint8_t>& data() const { return data_; }
  uint32_t count() const { return count_; }

 private:
  void remember(uint8_t byte);
  bool seen(std::string_view token) const;
  size_t takeData(const uint8_t* bytes, size_t size);

  State state_ = State::header;
  uint32_t count_ = 0;
  std::vector<uint8_t> data_;
  // The last bytes seen while a token is looked for (as long as the token).
  std::string window_;
  std::string request_;
  size_t windowSize_ = 0;
  size_t endBytes_ = 0;
  bool endMatches_ = true;
};

}  // namespace vk
