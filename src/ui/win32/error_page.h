// An error page: a heavy title, its texts and one Exit button. The page of
// Error 113 also draws the cradle picture beside its texts.
#pragma once

#include "ui/win32/banner_art.h"
#include "ui/win32/page_dialog.h"

namespace vk {

constexpr int kErrorPictureX = 420;
constexpr int kErrorPictureY = 155;

class ErrorPage : public PageDialog {
 public:
  ErrorPage(HINSTANCE instance, const ErrorPageContent& page, int pictureId)
      : PageDialog(instance, page.content), page_(page), pictureId_(pictureId) {}

 protected:
  void onInit() override;
  void onPaint(HDC dc) override;
  void onCommand(int command) override;
  void onEnd() override { picture_.release(); }

 private:
  const ErrorPageContent& page_;
  int pictureId_;
  MemoryPicture picture_;
};

}  // namespace vk
