#include "ui/win32/banner_art.h"

namespace vk {

bool MemoryPicture::create(HINSTANCE instance, int resourceId) {
  release();
  display_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (display_ != nullptr) memory_ = CreateCompatibleDC(display_);
  bitmap_ = LoadBitmapA(instance, MAKEINTRESOURCEA(resourceId));
  if (memory_ == nullptr || bitmap_ == nullptr) return false;
  BITMAP info{};
  GetObjectA(bitmap_, sizeof info, &info);
  size_ = SIZE{info.bmWidth, info.bmHeight};
  previous_ = SelectObject(memory_, bitmap_);
  return true;
}

void MemoryPicture::release() {
  if (memory_ != nullptr) {
    if (previous_ != nullptr) SelectObject(memory_, previous_);
    DeleteDC(memory_);
    memory_ = nullptr;
  }
  if (display_ != nullptr) {
    DeleteDC(display_);
    display_ = nullptr;
  }
  if (bitmap_ != nullptr) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  previous_ = nullptr;
}

void MemoryPicture::draw(HDC target, int x, int y) const {
  if (memory_ == nullptr) return;
  BitBlt(target, x, y, size_.cx, size_.cy, memory_, 0, 0, SRCCOPY);
}

namespace {
MemoryPicture banner;
}  // namespace

bool createBanner(HINSTANCE instance, int resourceId) {
  return banner.create(instance, resourceId);
}

void releaseBanner() {
  banner.release();
}

void drawBanner(HDC target) {
  banner.draw(target, kBannerX, kBannerY);
}

void paintBanner(HWND page) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(page, &paint);
  drawBanner(dc);
  EndPaint(page, &paint);
}

}  // namespace vk
