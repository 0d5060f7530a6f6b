// The page banner: bitmap 271 selected into a memory context that lives as
// long as the main window. Every page with a banner copies it to (10, 10).
#pragma once

#include <windows.h>

namespace vk {

// A bitmap selected into a memory context compatible with the display.
class MemoryPicture {
 public:
  MemoryPicture() = default;
  ~MemoryPicture() { release(); }
  MemoryPicture(const MemoryPicture&) = delete;
  MemoryPicture& operator=(const MemoryPicture&) = delete;

  // Loads bitmap `resourceId`; false when a context or the bitmap is missing.
  bool create(HINSTANCE instance, int resourceId);
  // Deletes the memory context, the display context and the bitmap.
  void release();
  // Plain copy of the whole bitmap to `target` at (x, y) pixels.
  void draw(HDC target, int x, int y) const;

 private:
  HDC display_ = nullptr;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  SIZE size_{};
};

constexpr int kBannerX = 10;
constexpr int kBannerY = 10;

// The process-wide banner, made by the main window's creation and released
// by its destruction.
bool createBanner(HINSTANCE instance, int resourceId);
void releaseBanner();

// A page's paint handler: begin painting, copy the banner, end painting.
void paintBanner(HWND page);
// The banner alone, into a paint already begun.
void drawBanner(HDC target);

}  // namespace vk
