#include "sim/bootloader.h"

#include <algorithm>

#include "platform/clock.h"
#include "sim/command_words.h"

namespace vk::sim {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSuccess = "T   \r\n";
constexpr std::string_view kFailure = "F   \r\n";
constexpr std::string_view kWritePrompt = ":wdata=\r\n";
constexpr std::string_view kReadHeader = ":rbmc=\r\n";
constexpr std::string_view kFileLine = ":F=image.nbf\r\n";
constexpr std::string_view kBlockStart = "JEXS";
constexpr std::string_view kBlockEnd = "JEXE";
// Line noise the stray-bytes fault puts in front of every answer.
constexpr std::string_view kStrayBytes{"\0~\0\x7f\0", 5};
constexpr char kLongLineFill = 'x';
// What the read faults put among the data.
constexpr std::string_view kReadNoise = "~\x7f";
constexpr std::string_view kReadZero{"\0", 1};

// Word positions: "erase <address> <length>", "wdata <address> <length>",
// "rbmc <file> <address> <length>".
constexpr size_t kEraseAddressWord = 1;
constexpr size_t kWriteAddressWord = 1;
constexpr size_t kReadAddressWord = 2;
// An erase may cover the whole flash.
constexpr uint32_t kMaxEraseBytes = UINT32_MAX;

}  // namespace

const Bootloader::Rule Bootloader::kRules[] = {
    {Match::contains, "Port Test", &Bootloader::portTest},
    {Match::firstWord, "rbmc", &Bootloader::readMemory},
    {Match::firstWord, "erase", &Bootloader::erase},
    {Match::firstWord, "wdata", &Bootloader::writeData},
    {Match::whole, "start NB image download", &Bootloader::startDownload},
    {Match::whole, "task 0", &Bootloader::runImage},
};

void Bootloader::run() {
  ReceivedLine line;
  while (reader_.next(&line)) handle(line);
}

void Bootloader::handle(const ReceivedLine& line) {
  if (line.continuesPrevious) {
    state_.extendLastLine(line.bytes);
    return;
  }
  state_.addLine(line.bytes, line.receivedAt);
  if (config_.lineObserver) config_.lineObserver(line.bytes);
  Command command;
  command.text = stripTerminator(line.bytes);
  const std::string& silentFrom = config_.faults.silentFromLine;
  if (!silentFrom.empty() && command.text.find(silentFrom) != std::string::npos) silent_ = true;
  if (silent_) return;
  command.words = splitWords(command.text);
  if (unlock_.feed(command.text) && !state_.unlocked()) state_.setUnlocked();
  (this->*handlerFor(command))(command);
}

Bootloader::Handler Bootloader::handlerFor(const Command& command) const {
  for (const Rule& rule : kRules) {
    bool hit = false;
    switch (rule.match) {
      case Match::contains:
        hit = command.text.find(rule.text) != std::string::npos;
        break;
      case Match::firstWord:
        hit = !command.words.empty() && command.words.front() == rule.text;
        break;
      case Match::whole:
        hit = command.text == rule.text;
        break;
    }
    if (hit) return rule.handler;
  }
  return &Bootloader::echoOnly;
}

void Bootloader::portTest(const Command& command) {
  if (config_.faults.ignorePortTest) return;
  if (!link_.pause(scaled(config_.faults.portTestDelayMs))) return;
  echo(command);
  if (config_.faults.longLineBytes > 0) {
    std::string line(config_.faults.longLineBytes, kLongLineFill);
    link_.write(line.data(), line.size());
  }
}

void Bootloader::readMemory(const Command& command) {
  const Faults& faults = config_.faults;
  bool held = !faults.holdReadLine.empty() &&
              command.text.find(faults.holdReadLine) != std::string::npos &&
              heldLines_++ == faults.holdReadOccurrence;
  if (held && !link_.pause(scaled(faults.holdReadMs))) return;
  echo(command);
  uint32_t address = 0;
  uint32_t length = 0;
  std::vector<uint8_t> data;
  if (!acceptRange(command, kReadAddressWord, kMaxBlockBytes, &address, &length) ||
      !state_.read(address, length, &data)) {
    answer(false);
    return;
  }
  send(kReadHeader);
  if (!flipped_ && !faults.flipReadLine.empty() &&
      command.text.find(faults.flipReadLine) != std::string::npos &&
      faults.flipReadOffset < data.size()) {
    flipped_ = true;
    data[faults.flipReadOffset] ^= 0xFF;
  }
  const std::string& cut = config_.faults.cutReadLine;
  if (!cut.empty() && command.text.find(cut) != std::string::npos) {
    // The reply breaks off: only the first bytes, no end token.
    data.resize(std::min(data.size(), config_.faults.cutReadKeep));
    std::string block(kBlockStart);
    block.append(data.begin(), data.end());
    send(block);
    return;
  }
  sendBlock(data);
}

// "JEXS", the data, "JEXE"; a read fault, when this reply carries one, breaks
// the data in its middle.
void Bootloader::sendBlock(const std::vector<uint8_t>& data) {
  const Faults& faults = config_.faults;
  int reply = readReplies_++;
  bool faulty = faults.readFault != ReadFault::none && reply >= faults.readFaultFrom &&
                reply < faults.readFaultFrom + faults.readFaultReplies;
  std::string block(kBlockStart);
  size_t half = data.size() / 2;
  block.append(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half));
  if (faulty && faults.readFault == ReadFault::noise) block.append(kReadNoise);
  if (faulty && faults.readFault == ReadFault::zeroByte) block.append(kReadZero);
  if (faulty && faults.readFault == ReadFault::dropLink) {
    send(block);
    link_.dropLink();
    return;
  }
  if (faulty && faults.readFault == ReadFault::silence) {
    send(block);
    return;
  }
  block.append(data.begin() + static_cast<std::ptrdiff_t>(half), data.end());
  block.append(kBlockEnd);
  block.append(faults.afterBlockEnd);
  send(block);
}

void Bootloader::erase(const Command& command) {
  echo(command);
  uint32_t address = 0;
  uint32_t length = 0;
  if (!acceptRange(command, kEraseAddressWord, kMaxEraseBytes, &address, &length) ||
      config_.faults.failErase) {
    answer(false);
    return;
  }
  if (!link_.pause(scaled(config_.eraseMs))) return;
  bool erased = state_.erase(address, length);
  int times = config_.faults.eraseThenFailTimes;
  bool fail = config_.faults.eraseThenFail && (times < 0 || failedErases_ < times);
  if (fail) ++failedErases_;
  answer(erased && !fail);
}

void Bootloader::writeData(const Command& command) {
  echo(command);
  uint32_t address = 0;
  uint32_t length = 0;
  if (!acceptRange(command, kWriteAddressWord, kMaxBlockBytes, &address, &length)) {
    answer(false);
    return;
  }
  send(kWritePrompt);
  std::vector<uint8_t> data;
  Frame frame = receiveBlock(length, &data);
  if (frame == Frame::stopped) return;
  int index = state_.countBlockArrival();
  if (index == config_.faults.silentAfterBlock) {
    silent_ = true;
    return;
  }
  bool ok = frame == Frame::ok && index != config_.faults.failBlock;
  corruptWrittenByte(address, &data);
  answer(ok && state_.writeBlock(address, data));
}

// The flash keeps a wrong byte while the block is answered as written.
void Bootloader::corruptWrittenByte(uint32_t address, std::vector<uint8_t>* data) {
  int64_t at = config_.faults.corruptWrittenAt;
  if (at < address || at >= int64_t{address} + static_cast<int64_t>(data->size())) return;
  int times = config_.faults.corruptWrites;
  if (times >= 0 && corruptions_ >= times) return;
  ++corruptions_;
  (*data)[static_cast<size_t>(at - address)] ^= 0xFF;
}

void Bootloader::startDownload(const Command& command) {
  if (!config_.faults.omitFileLine) send(kFileLine);
  if (!config_.faults.reportAddress.empty()) send(":A=" + config_.faults.reportAddress + "\r\n");
  echo(command);
}

void Bootloader::runImage(const Command& command) {
  // Recorded before the echo, so a client that saw the echo sees the state.
  state_.setRanImage();
  echo(command);
}

void Bootloader::echoOnly(const Command& command) {
  echo(command);
}

// Reads a frame of exactly 4 + `length` + 4 bytes, whatever they hold, and
// then checks that it starts with "JEXS" and ends with "JEXE".
Bootloader::Frame Bootloader::receiveBlock(uint32_t length, std::vector<uint8_t>* data) {
  uint8_t first = 0;
  bool lineFeed = true;
  while (lineFeed) {
    if (!reader_.nextRawByte(&first, &lineFeed)) return Frame::stopped;
    if (lineFeed) state_.extendLastLine("\n");
  }
  bool framed = first == static_cast<uint8_t>(kBlockStart[0]);
  framed = readToken(kBlockStart.substr(1)) && framed;
  data->resize(length);
  for (uint8_t& out : *data) {
    if (!link_.readByte(&out)) return Frame::stopped;
  }
  framed = readToken(kBlockEnd) && framed;
  if (link_.stopping()) return Frame::stopped;
  return framed ? Frame::ok : Frame::bad;
}

// Reads as many bytes as `token` has; true when they are the token.
bool Bootloader::readToken(std::string_view token) {
  bool same = true;
  for (char expected : token) {
    uint8_t byte = 0;
    if (!link_.readByte(&byte)) return false;
    same = same && byte == static_cast<uint8_t>(expected);
  }
  return same;
}

bool Bootloader::acceptRange(const Command& command, size_t addressWord, uint32_t maxLength,
                             uint32_t* address, uint32_t* length) const {
  if (config_.requireUnlock && !unlock_.unlocked()) return false;
  if (command.words.size() <= addressWord + 1) return false;
  if (!parseHex32(command.words[addressWord], address) ||
      !parseHex32(command.words[addressWord + 1], length)) {
    return false;
  }
  return *length <= maxLength && state_.contains(*address, *length);
}

void Bootloader::send(std::string_view bytes) {
  if (config_.faults.strayBytes) link_.write(kStrayBytes.data(), kStrayBytes.size());
  link_.write(bytes.data(), bytes.size());
}

void Bootloader::echo(const Command& command) {
  std::string line = command.text;
  line.append(kLineEnd);
  send(line);
}

void Bootloader::answer(bool ok) {
  send(ok ? kSuccess : kFailure);
}

}  // namespace vk::sim
