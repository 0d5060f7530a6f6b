#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/debug_out.h"

namespace vk {
namespace {

// OutputDebugStringA raises this exception to tell a debugger; a vectored
// handler sees it first and can read the text without one.
constexpr DWORD kDebugPrintException = 0x40010006;

std::vector<std::string>& debuggerTexts() {
  static std::vector<std::string> texts;
  return texts;
}

// The exception carries the length with or without the terminator.
std::string withoutTerminator(std::string text) {
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

LONG CALLBACK recordDebuggerText(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == kDebugPrintException && record->NumberParameters >= 2) {
    debuggerTexts().emplace_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]),
                                 static_cast<size_t>(record->ExceptionInformation[0]));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

class Win32DebugOut : public testing::Test {
 protected:
  void SetUp() override {
    debuggerTexts().clear();
    handler_ = AddVectoredExceptionHandler(1, recordDebuggerText);
    ASSERT_NE(handler_, nullptr);
  }
  void TearDown() override {
    RemoveVectoredExceptionHandler(handler_);
    setPlatformDebugVerbose(false);
  }

  void* handler_ = nullptr;
};

TEST_F(Win32DebugOut, HandsTheExactTextToTheDebugger) {
  // A view into a longer buffer: only its own characters may reach the debugger.
  const std::string buffer = "\r\n Write file Error! \r\nTRAILING";
  platformDebugOut(std::string_view(buffer).substr(0, buffer.size() - 8));
  if (debuggerTexts().empty()) GTEST_SKIP() << "this system does not report debugger output";
  ASSERT_EQ(debuggerTexts().size(), 1u);
  EXPECT_EQ(withoutTerminator(debuggerTexts()[0]), "\r\n Write file Error! \r\n");
}

TEST_F(Win32DebugOut, CopiesToStandardErrorOnlyWhenVerbose) {
  testing::internal::CaptureStderr();
  platformDebugOut("quiet");
  setPlatformDebugVerbose(true);
  platformDebugOut("\nReady write file but disconnect\n");
  setPlatformDebugVerbose(false);
  platformDebugOut("quiet again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nReady write file but disconnect\n");
}

TEST_F(Win32DebugOut, SinkCaptureReplacesThePlatformOutput) {
  std::vector<std::string> captured;
  DebugSink previous = setDebugSink([&](std::string_view text) { captured.emplace_back(text); });
  debugOut("\r\n Write file Success! \r\n");
  setDebugSink(std::move(previous));
  debugOut("\r\n Write file Pending but Success! \r\n");
  EXPECT_EQ(captured, std::vector<std::string>{"\r\n Write file Success! \r\n"});
  // Only the text sent after the capture was removed reached the debugger.
  if (!debuggerTexts().empty()) {
    ASSERT_EQ(debuggerTexts().size(), 1u);
    EXPECT_EQ(withoutTerminator(debuggerTexts()[0]), "\r\n Write file Pending but Success! \r\n");
  }
}

}  // namespace
}  // namespace vk
