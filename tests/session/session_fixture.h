// One device session wired to recording fakes, in a scratch work directory.
#pragma once

#include <gtest/gtest.h>

#include "portable/image_test_support.h"
#include "session/device_session.h"
#include "session/session_fakes.h"

namespace vk::test {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScale_ = timeScale();
    setTimeScale(sessionTimeScale());
    state.workDirectory = dir.path();
  }
  void TearDown() override { setTimeScale(savedScale_); }

  // A library of `bytes` bytes in the work directory.
  void putLibrary(const std::string& name, size_t bytes = 300) {
    std::vector<uint8_t> content(bytes);
    for (size_t i = 0; i < bytes; ++i) content[i] = static_cast<uint8_t>(i * 7 + 1);
    writeBytes(dir.file(name), content);
  }

  ScratchDir dir;
  CallLog log;
  FakeRemoteApi rapi{log};
  MemorySettingsStore store;
  FakeProcessControl processes{log};
  SessionUi ui{log};
  WizardState state;
  DeviceSession session{rapi, store, processes, ui, state};

 private:
  double savedScale_ = 1.0;
};

}  // namespace vk::test
