#include "sim/unlock_sequence.h"

#include <iterator>

namespace vk::sim {
namespace {

constexpr std::string_view kSteps[] = {"password QRVTOLMEX", "ew DC386857", "9CAE8BEF", "."};
constexpr size_t kStepCount = std::size(kSteps);

}  // namespace

bool UnlockSequence::feed(std::string_view text) {
  if (unlocked_) return true;
  if (text == kSteps[step_]) {
    ++step_;
  } else {
    step_ = text == kSteps[0] ? 1 : 0;
  }
  if (step_ == kStepCount) unlocked_ = true;
  return unlocked_;
}

}  // namespace vk::sim
