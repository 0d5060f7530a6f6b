// The patch tool's addresses, sizes, texts, pauses and time limits
// (milliseconds of nominal time, see platform/clock.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vk::patch {

// The identity record and the flash block that holds it.
constexpr uint32_t kIdentityAddress = 0x22800;
constexpr uint32_t kIdentityReadLength = 0x28;
constexpr uint32_t kBlockAddress = 0x20000;
constexpr uint32_t kBlockBytes = 0x4000;
constexpr uint32_t kIdentityOffset = kIdentityAddress - kBlockAddress;  // 0x2800
constexpr uint32_t kLogoBytes = 0x200;
constexpr uint32_t kChunkBytes = 0x200;
constexpr uint32_t kChunkCount = kBlockBytes / kChunkBytes;  // 32
// Buffers the receive modes collect into.
constexpr size_t kBlockImageSize = 16400;
constexpr size_t kLogoBlockSize = 592;
// Each data write of the block carries this many bytes.
constexpr size_t kWriteSliceBytes = 1024;

// The reserved-area scan: the OEM block's usual place first, then 0x300
// bytes at a time from 0x30000; the last read starts at 0x40200.
constexpr uint32_t kOemFirstOffset = 0x3DC00;
constexpr uint32_t kOemScanStart = 0x30000;
constexpr uint32_t kOemScanStep = 0x300;
constexpr uint32_t kOemScanEnd = 0x40000;  // a time-out at or past it ends the scan
constexpr uint32_t kOemReadLength = 0x300;

constexpr size_t kCodeLength = 3;

// The identity text written at 0x2800: this base and the OEM code.
constexpr std::string_view kIdentityBase = "Lumo 7150 WBT ";
constexpr size_t kIdentityTextSize = 32;
constexpr std::string_view kOemMarker = "JEX OEM";
// An erased stretch of a reply line: 512 bytes 0xFF from index 10 on.
constexpr size_t kErasedFrom = 10;
constexpr size_t kErasedLength = 512;
// The last three characters of "JEXS" mark the data of a block reply.
constexpr std::string_view kBlockMark = "EXS";

// The patch tool's reader buffers.
constexpr size_t kPendingLineSize = 6000;
constexpr size_t kIdentityReplySize = 2048;

// Names the reader's events carry on Windows (system-wide there).
constexpr std::string_view kEraseEventName = "Erase OK";
constexpr std::string_view kFlashEventName = "Flash OK";
constexpr std::string_view kCheckLanguageEventName = "CheckLanguageEvent";
constexpr std::string_view kFixLangErrEventName = "FixLangErrEvent";

// Flow.
constexpr uint32_t kAfterRemoteApiEndMs = 1500;
// Check.
constexpr uint32_t kIdentityReplyPollMs = 10;
constexpr uint32_t kIdentityReplyLimitMs = 10000;
constexpr uint32_t kOemReadLimitMs = 20000;
// Repair.
constexpr uint32_t kBeforeBlockReadMs = 1000;
constexpr uint32_t kUsbBlockLimitMs = 600000;
constexpr uint32_t kChunkLimitMs = 120000;
constexpr uint32_t kBeforeWriteMs = 1000;
// As long as the download waits for its erase answer.
constexpr uint32_t kEraseLimitMs = 120000;
constexpr uint32_t kBeforeWdataMs = 1000;
constexpr uint32_t kWdataPromptLimitMs = 60000;
constexpr uint32_t kBeforeBlockDataMs = 1000;
constexpr uint32_t kWriteAckLimitMs = 30000;
constexpr uint32_t kBeforeWizardMs = 1000;
// Once the erase was sent: how many times the block is written (and read
// back) before the repair says the block may be blank, and how many of
// those may read back different before it says the write failed.
constexpr int kBlockWriteAttempts = 3;
constexpr int kReadBackDifferences = 2;
// Receive modes.
constexpr uint32_t kModeStartPauseMs = 1000;
constexpr uint32_t kModeReadPauseMs = 1;
constexpr uint32_t kEarlyReadPauseMs = 100;
constexpr uint32_t kEarlyReads = 96;
constexpr uint32_t kMidBlockPauseRead = 0x3000;  // and the read after it
constexpr uint32_t kMarkFoundPauseMs = 1000;
constexpr uint32_t kBlockDonePauseMs = 1000;
// A mode waiting this long for the next byte gives up unsignalled.
constexpr uint32_t kModeSilenceLimitMs = 10000;
// After the counted data the end token must follow within this time.
constexpr uint32_t kEndTokenLimitMs = 5000;

// The files beside the log.
constexpr std::string_view kLogFileName = "PatchLog.log";
constexpr std::string_view kSavedBlockPrefix = "IdentityBlock-";
constexpr std::string_view kSavedBlockSuffix = ".bin";

}  // namespace vk::patch
