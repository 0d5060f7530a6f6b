// Reading a program's own resources in the resource tests: strings as
// stored (UTF-16), UTF-8 texts for comparison, the ANSI form a code page
// gives them, and the header of a bitmap.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace vk::test {

inline HINSTANCE self() {
  return GetModuleHandleA(nullptr);
}

inline std::wstring wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
  text.resize(static_cast<size_t>(length - 1));
  return text;
}

// The string as stored (UTF-16), or nothing when the table lacks it.
inline bool loadWide(int id, std::wstring* text) {
  const wchar_t* data = nullptr;
  const int length = LoadStringW(self(), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&data), 0);
  if (length <= 0) return false;
  text->assign(data, static_cast<size_t>(length));
  return true;
}

// `text` in code page `codePage`; `lossy` tells whether a character had no
// form there.
inline std::string ansiOf(const std::wstring& text, UINT codePage, bool* lossy) {
  BOOL replaced = FALSE;
  const int length = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, &replaced);
  std::string ansi(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), ansi.data(), length,
                      nullptr, &replaced);
  *lossy = replaced != FALSE;
  return ansi;
}

// The string as the program loads it: the system's ANSI conversion.
inline std::string loadAnsi(int id) {
  char loaded[2048] = {};
  LoadStringA(self(), static_cast<UINT>(id), loaded, sizeof loaded);
  return loaded;
}

// The header of bitmap resource `id`, or null.
inline const BITMAPINFOHEADER* bitmapHeader(int id) {
  HRSRC found = FindResourceA(self(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
  if (found == nullptr) return nullptr;
  return static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(self(), found)));
}

// The manifest resource's text.
inline std::string manifestText() {
  HRSRC manifest = FindResourceA(self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (manifest == nullptr) return std::string();
  return std::string(static_cast<const char*>(LockResource(LoadResource(self(), manifest))),
                     SizeofResource(self(), manifest));
}

// A text the program must carry word for word (UTF-8 here).
struct QuotedText {
  int id;
  const char* text;
};

inline void expectQuoted(const QuotedText& quoted) {
  std::wstring text;
  ASSERT_TRUE(loadWide(quoted.id, &text)) << quoted.id;
  EXPECT_EQ(text, wide(quoted.text)) << quoted.id;
}

}  // namespace vk::test
