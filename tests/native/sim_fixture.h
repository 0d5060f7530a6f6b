// Shared setup for the virtual handheld's tests: a started sim with short
// nominal times and a raw client on its port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "native/sim_client.h"
#include "platform/clock.h"
#include "sim/device_sim.h"

namespace vk::sim::testing {

// Wall-clock limit for any single awaited answer.
constexpr int kReplyMs = 3000;
// How long "nothing arrives" is watched.
constexpr int kQuietMs = 300;
constexpr double kTestTimeScale = 0.001;

inline constexpr char kUnlockLines[] =
    "password QRVTOLMEX\r\new DC386857\r\n9CAE8BEF\r\n.\r\nset 1 0\r\nset 5 F800\r\n";

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTimeScale_ = vk::timeScale();
    vk::setTimeScale(kTestTimeScale);
  }
  void TearDown() override {
    client_.reset();
    sim_.reset();
    vk::setTimeScale(savedTimeScale_);
  }

  static constexpr size_t kSmallFlash = 1u << 20;

  static SimConfig smallConfig() {
    SimConfig config;
    config.flashBytes = kSmallFlash;
    return config;
  }

  // Starts a sim with `config` and connects the client.
  void startSim(SimConfig config = smallConfig()) {
    sim_ = std::make_unique<DeviceSim>(std::move(config));
    ASSERT_TRUE(sim_->start());
    client_ = std::make_unique<SimClient>(sim_->portPath());
    ASSERT_TRUE(client_->isOpen());
  }

  void unlock() {
    ASSERT_TRUE(client_->send(kUnlockLines));
    ASSERT_TRUE(client_->readUntil("set 5 F800\r\n", kReplyMs));
    ASSERT_TRUE(sim_->unlocked());
    client_->clear();
  }

  // Sends `line` and waits for its answer `reply`.
  bool exchange(const std::string& line, const std::string& reply) {
    client_->clear();
    return client_->send(line) && client_->readUntil(reply, kReplyMs);
  }

  double savedTimeScale_ = 1.0;
  std::unique_ptr<DeviceSim> sim_;
  std::unique_ptr<SimClient> client_;
};

}  // namespace vk::sim::testing
