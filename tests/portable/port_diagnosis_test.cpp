// The reason and the advice that vkflash gives for a failed port attempt.
#include "cli/port_diagnosis.h"

#include <gtest/gtest.h>

namespace vk::cli {
namespace {

PortFacts facts(bool exists, bool regular, bool directory, bool permitted, const char* group) {
  PortFacts out;
  out.exists = exists;
  out.regularFile = regular;
  out.directory = directory;
  out.permitted = permitted;
  out.group = group;
  return out;
}

TEST(PortDiagnosis, EachFailureHasItsReasonAndAdvice) {
  const PortFacts device = facts(true, false, false, true, "dialout");
  const struct {
    const char* title;
    AttemptOutcome outcome;
    PortStatus status;
    PortFacts facts;
    const char* reason;
    const char* advice;
  } cases[] = {
      {"missing", AttemptOutcome::cannotOpen, PortStatus::notFound,
       facts(false, false, false, true, ""), "does not exist", "--port"},
      {"not permitted", AttemptOutcome::cannotOpen, PortStatus::accessDenied,
       facts(true, false, false, false, "uucp"), "permission denied", "join the 'uucp' group"},
      {"not permitted, group unknown", AttemptOutcome::cannotOpen, PortStatus::accessDenied,
       facts(true, false, false, false, ""), "permission denied", "'dialout'"},
      {"held by another program", AttemptOutcome::cannotOpen, PortStatus::accessDenied, device,
       "in use by another program", "close the other program"},
      {"a regular file", AttemptOutcome::cannotOpen, PortStatus::failed,
       facts(true, true, false, true, ""), "regular file", "--port"},
      {"a directory", AttemptOutcome::cannotOpen, PortStatus::failed,
       facts(true, false, true, true, ""), "directory", "--port"},
      {"not a serial device", AttemptOutcome::cannotOpen, PortStatus::failed, device,
       "cannot be set up as a serial port", "serial port"},
      {"silent", AttemptOutcome::noAnswer, PortStatus::ok, device, "no answer to the port test",
       "bootloader"},
  };
  for (const auto& c : cases) {
    LinkAttemptReport report;
    report.port = "/dev/ttyUSB0";
    report.outcome = c.outcome;
    report.openStatus = c.status;
    PortReason reason = explainAttempt(report, c.facts);
    EXPECT_NE(reason.reason.find(c.reason), std::string::npos) << c.title << ": " << reason.reason;
    EXPECT_NE(reason.advice.find(c.advice), std::string::npos) << c.title << ": " << reason.advice;
    EXPECT_EQ(reasonText(reason), reason.reason + " (" + reason.advice + ")") << c.title;
  }
}

}  // namespace
}  // namespace vk::cli
