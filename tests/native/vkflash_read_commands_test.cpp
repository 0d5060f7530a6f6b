// Runs the built vkflash's port listing and flash-reading commands against
// the virtual handheld: their output, exit codes, files and error lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "native/vkflash_sim_fixture.h"

namespace vk {
namespace {

using test::RunResult;
using test::VkflashLinkCommands;

TEST_F(VkflashLinkCommands, PortsListsTheGivenPortsInOrderWithWhatBlocksEach) {
  startSim();
  const std::string file = dir.file("plain-file");
  test::writeBytes(file, {1});
  RunResult r =
      runVkflash("ports --json --port '" + sim_->portPath() + "' --port '" + dir.file("missing") +
                     "' --port '" + file + "' --port " + dir.file("ttyUSB9"),
                 dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json ports = nlohmann::json::parse(r.out)["ports"];
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0]["port"], sim_->portPath());
  EXPECT_EQ(ports[0]["link"], "serial");
  EXPECT_EQ(ports[0]["openable"], true);
  EXPECT_EQ(ports[1]["openable"], false);
  EXPECT_EQ(ports[1]["reason"], "does not exist");
  EXPECT_EQ(ports[2]["reason"], "is a regular file, not a serial port");
  EXPECT_EQ(ports[3]["link"], "USB");
  // Listing sends nothing to the handheld.
  EXPECT_EQ(sim_->bytesReceived(), 0u);
}

TEST_F(VkflashLinkCommands, PortsAsTextNumbersThemAndNamesTheKindForced) {
  startSim();
  RunResult r = runVkflash("ports --usb --port '" + sim_->portPath() + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1. " + sim_->portPath() +
                       " (USB): can be opened now\nthe link tries them in this order, 8 attempts "
                       "in all\n");
}

}  // namespace
}  // namespace vk
