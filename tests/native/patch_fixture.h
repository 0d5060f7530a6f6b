// The patch tool's check and repair against the virtual handheld: a flash
// whose identity block holds a byte pattern, so a rewritten block can be
// compared byte for byte.
#pragma once

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "native/engine_fixture.h"
#include "native/scripted_port.h"
#include "patch/patch_tool.h"

namespace vk::testing {

// A pause measured from the handheld's side may come out a little short:
// the first line's arrival can be noted later than the second's.
constexpr double kPauseLowerFactor = 0.9;

class PatchSimTest : public EngineTest {
 protected:
  static constexpr uint32_t kBlock = patch::kBlockAddress;
  static constexpr uint32_t kBlockBytes = patch::kBlockBytes;

  void TearDown() override {
    tool_.reset();
    EngineTest::TearDown();
  }

  // Long waits (the 20 s reads, the 600 s block wait) run at a quarter of
  // the usual scale.
  static void shortenTime() { setTimeScale(engineTimeScale() / 4); }

  // The identity block as a pattern with the record "<identity>" at 0x2800,
  // the OEM block "<oem>JEX OEM" at 0x3DC00 (none when `oem` is empty).
  static sim::SimConfig patternConfig(const std::string& identity, const std::string& oem) {
    sim::SimConfig config = simConfig();
    std::vector<uint8_t> flash(0x40500, 0xFF);
    for (uint32_t i = 0; i < kBlockBytes; ++i) {
      // No carriage return: the identity read's line must reach its end token.
      uint8_t byte = static_cast<uint8_t>(i * 7 + 3);
      flash[kBlock + i] = byte == '\r' ? uint8_t{0xEE} : byte;
    }
    std::copy(identity.begin(), identity.end(), flash.begin() + patch::kIdentityAddress);
    if (!oem.empty()) {
      std::string text = oem + "JEX OEM";
      std::fill_n(flash.begin() + patch::kOemFirstOffset, 0x100, 0);
      std::copy(text.begin(), text.end(), flash.begin() + patch::kOemFirstOffset);
    }
    config.initialFlash = flash;
    return config;
  }

  void startPatch(sim::SimConfig config, LinkKind kind,
                  std::function<std::unique_ptr<SerialPort>()> makePort = makeSerialPort) {
    startSim(std::move(config));
    original_ = sim_->flashBytes(kBlock, kBlockBytes);
    state_.stopRequested = false;  // a previous run in the same test ended its link
    state_.workDirectory = dir_.string();
    PatchTool::Hooks hooks;
    hooks.startWizard = [this] { ++wizardStarts_; };
    tool_ = std::make_unique<PatchTool>(state_, hooks);
    tool_->patch().log.start(dir_.string());
    ASSERT_TRUE(tool_->openLink({{sim_->portPath(), kind}}, std::move(makePort)));
  }

  // The log's texts without their time stamps; every line must carry one.
  std::vector<std::string> logTexts() const {
    std::ifstream in(dir_ / "PatchLog.log", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> texts;
    static const std::regex kLine(R"(^(\d\d):(\d\d):(\d\d) ([^\r\n]*)\r\n)");
    std::smatch match;
    while (!all.empty()) {
      EXPECT_TRUE(std::regex_search(all, match, kLine)) << "unstamped: " << all.substr(0, 40);
      if (match.empty()) break;
      texts.push_back(match[4]);
      all = match.suffix();
    }
    return texts;
  }

  bool logHas(const std::string& text) const {
    for (const std::string& line : logTexts()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The block as it must be after the repair: the identity text at 0x2800,
  // no terminator, everything else as read.
  std::vector<uint8_t> repairedBlock(const std::string& identityText) const {
    std::vector<uint8_t> block = original_;
    std::copy(identityText.begin(), identityText.end(), block.begin() + patch::kIdentityOffset);
    return block;
  }

  static std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::unique_ptr<PatchTool> tool_;
  std::vector<uint8_t> original_;
  std::atomic<int> wizardStarts_{0};
};

}  // namespace vk::testing
