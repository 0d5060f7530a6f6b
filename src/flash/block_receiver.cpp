#include "flash/block_receiver.h"

#include <algorithm>

namespace vk {
namespace {

constexpr std::string_view kReadHeader = ":rbmc=";
constexpr std::string_view kRefusal = "F   ";
constexpr std::string_view kBlockStart = "JEXS";
constexpr std::string_view kBlockEnd = "JEXE";

}  // namespace

void BlockReceiver::reset(uint32_t count, std::string_view request) {
  request_ = request;
  windowSize_ = std::max(kReadHeader.size(), request_.size());
  state_ = request_.empty() ? State::header : State::echo;
  count_ = count;
  data_.clear();
  data_.reserve(count);
  window_.clear();
  endBytes_ = 0;
  endMatches_ = true;
}

// Keeps the last bytes seen, as many as the longest text a wait looks for.
void BlockReceiver::remember(uint8_t byte) {
  window_.push_back(static_cast<char>(byte));
  if (window_.size() > windowSize_) window_.erase(0, window_.size() - windowSize_);
}

bool BlockReceiver::seen(std::string_view token) const {
  std::string_view last = window_;
  return last.size() >= token.size() && last.substr(last.size() - token.size()) == token;
}

size_t BlockReceiver::takeData(const uint8_t* bytes, size_t size) {
  size_t take = std::min<size_t>(size, count_ - data_.size());
  data_.insert(data_.end(), bytes, bytes + take);
  if (data_.size() == count_) state_ = State::endToken;
  return take;
}

size_t BlockReceiver::bytesWithinBlock() const {
  switch (state_) {
    case State::data:
      return count_ - data_.size() + kBlockEnd.size();
    case State::endToken:
      return kBlockEnd.size() - endBytes_;
    case State::echo:
    case State::header:
    case State::mark:
      return 1;
    default:
      return 0;
  }
}

size_t BlockReceiver::feed(const uint8_t* bytes, size_t size) {
  size_t used = 0;
  while (used < size && !done()) {
    if (state_ == State::data) {
      used += takeData(bytes + used, size - used);
      continue;
    }
    uint8_t byte = bytes[used++];
    switch (state_) {
      case State::echo:
        remember(byte);
        if (seen(request_)) {
          state_ = State::header;
          window_.clear();
        }
        break;
      case State::header:
        remember(byte);
        if (seen(kRefusal)) state_ = State::refused;
        if (seen(kReadHeader)) {
          state_ = State::mark;
          window_.clear();
        }
        break;
      case State::mark:
        remember(byte);
        if (seen(kBlockStart)) state_ = count_ == 0 ? State::endToken : State::data;
        break;
      case State::endToken:
        endMatches_ = endMatches_ && byte == static_cast<uint8_t>(kBlockEnd[endBytes_]);
        if (++endBytes_ == kBlockEnd.size()) state_ = endMatches_ ? State::whole : State::bad;
        break;
      default:
        break;
    }
  }
  return used;
}

}  // namespace vk
