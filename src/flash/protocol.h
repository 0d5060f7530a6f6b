// The bootloader's command lines and reply tokens, and the pauses and time
// limits that go with them (milliseconds of nominal time, see clock.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::protocol {

// Reply tokens, recognised anywhere in a complete line.
constexpr std::string_view kSuccess = "T   ";
constexpr std::string_view kFailure = "F   ";
// Data-block framing: "JEXS", the data bytes, "JEXE"; no length or checksum.
constexpr std::string_view kBlockStart = "JEXS";
constexpr std::string_view kBlockEnd = "JEXE";

// Texts the reader looks for in what the bootloader sends.
constexpr std::string_view kTaskZero = "task 0";
constexpr std::string_view kLineFeedTrigger = "00000028";
constexpr std::string_view kWdataPrompt = ":wdata=";
constexpr std::string_view kPortTest = "Port Test";
constexpr std::string_view kFileKey = ":F=";
constexpr std::string_view kAddressKey = ":A=";
constexpr std::string_view kLengthKey = ":L=";
constexpr std::string_view kOffsetKey = ":O=";
constexpr std::string_view kRbmcKey = ":rbmc=";
constexpr std::string_view kDownloadStartEcho = "start NB image download\r";

// Command lines, exactly as they go on the wire.
constexpr std::string_view kPortTestCom1 = "COM1 Port Test\r";
constexpr std::string_view kPortTestCom2 = "COM2 Port Test\r";
constexpr std::string_view kPortTestUsb = "USB Port Test\r";
constexpr std::string_view kAddressParameter = ":A=00000000\r\n";
constexpr std::string_view kOffsetParameter = ":O=00024000\r\n";
constexpr std::string_view kDownloadStart = "start NB image download\r";
constexpr std::string_view kClearMarks = "shmsg e 2 \"          \"\r";
constexpr std::string_view kLastMark = "shmsg e b \"*\"\r";
constexpr std::string_view kRunImage = "task 0\r";
// Never transmitted: the writer skips this command line.
constexpr std::string_view kSkippedCommand = "Draw image version";

// One line of the unlock sequence, sent right after the port test.
struct UnlockStep {
  std::string_view line;
  uint32_t pauseAfterMs;
  bool usbOnly;
};
constexpr UnlockStep kUnlockSequence[] = {
    {"password QRVTOLMEX\r\n", 0, false},
    {"ew DC386857\r\n", 500, false},
    {"9CAE8BEF\r\n", 500, false},
    {".\r\n", 0, false},
    {"set 1 1\r\n", 0, true},
    {"set 1 0\r\n", 0, false},
    {"set 5 F800\r\n", 0, false},
};

// The identity record and the request that reads it.
constexpr uint32_t kIdentityAddress = 0x22800;
constexpr uint32_t kIdentityRequestLength = 0x32;
// The file name every "rbmc" request passes as its first argument.
constexpr std::string_view kIdentityFileName = "Temp.txt";

// Computed commands: addresses and lengths in lower-case hexadecimal without
// leading zeros.
std::string identityRequest();                                     // "rbmc Temp.txt 22800 32\r"
std::string readRequest(uint32_t address, uint32_t length);        // "rbmc Temp.txt <addr> <len>\r"
std::string eraseRangeCommand(uint32_t address, uint32_t length);  // "erase <addr> <len>\r"
std::string eraseCommand(uint32_t length);                         // "erase 00024000 <len>\r\n"
std::string writeRequest(uint32_t address, uint32_t length);       // "wdata <addr> <len>\r"
std::string markCommand(uint32_t position);                        // "shmsg e <pos> \"*\"\r"

// The base address a download parameter text gives: at most eight
// hexadecimal digits and nothing else (no blanks, sign or "0x"); an empty text
// gives 0. Anything else has no value, which ends the download before the
// erase.
std::optional<uint32_t> parseAddressText(std::string_view text);

// Pauses and time limits of the link and the protocol.
constexpr uint32_t kLinkAttempts = 8;
constexpr uint32_t kActiveSyncStopPauseMs = 1000;
constexpr uint32_t kOpenerStartPauseMs = 2000;
constexpr uint32_t kAttemptPauseMs = 500;
constexpr uint32_t kAccessDeniedPauseMs = 100;
constexpr uint32_t kAccessDeniedSettleMs = 1000;
constexpr uint32_t kReaderStartPollMs = 10;
constexpr uint32_t kReaderStartLimitMs = 5000;
constexpr uint32_t kAcceptInputDelayMs = 2000;
constexpr uint32_t kPortTestLimitMs = 12000;
constexpr uint32_t kFailedAttemptPauseMs = 1000;
constexpr uint32_t kReaderPassPauseMs = 10;
constexpr uint32_t kReaderEndLimitMs = 5000;
constexpr uint32_t kWatchdogMs = 60000;
// Waits for the answers to an erase and to a data block.
constexpr uint32_t kEraseLimitMs = 120000;
constexpr uint32_t kBlockAnswerLimitMs = 360000;

// Buffer capacities (terminator included, as the handheld's texts are
// zero-terminated).
constexpr size_t kPendingLineSize = 1000;
constexpr size_t kReplyLineSize = 1024;
constexpr size_t kIdentityReplySize = 128;

}  // namespace vk::protocol
