#include "ui/win32/error_page.h"

namespace vk {
namespace {

constexpr int kIncompatibleImageError = 100;  // its page also ends on command 1

}  // namespace

void ErrorPage::onInit() {
  if (page_.drawsPicture) picture_.create(instance(), pictureId_);
}

void ErrorPage::onPaint(HDC dc) {
  if (page_.drawsPicture) picture_.draw(dc, kErrorPictureX, kErrorPictureY);
  PageDialog::onPaint(dc);
}

void ErrorPage::onCommand(int command) {
  const bool endsPage = command == page_.exitButton ||
                        (command == kButtonNext && page_.number == kIncompatibleImageError);
  if (endsPage) end(static_cast<INT_PTR>(PageChoice::exit));
}

}  // namespace vk
