#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"

namespace vk {
namespace {

TEST(Event, AutoResetIsConsumedByOneWait) {
  Event event;
  event.set();
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.wait(0));
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  Event event(Event::Reset::manual, true);
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.wait(0));
  event.reset();
  EXPECT_FALSE(event.wait(0));
}

TEST(Event, WaitEndsWhenAnotherThreadSets) {
  Event event;
  std::thread setter([&] {
    sleepMs(0);
    event.set();
  });
  EXPECT_TRUE(event.wait(kWaitForever));
  setter.join();
}

}  // namespace
}  // namespace vk
