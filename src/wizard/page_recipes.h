// The fixed part of every page as data: template, title, and which loaded
// string goes into which control.
#pragma once

#include <array>

#include "ui/page_host.h"

namespace vk {

struct TextSource {
  int control = 0;  // 0 ends the list
  int string = 0;
};

struct PageRecipe {
  int page;
  int titleControl;
  int titleString;  // 0: the title is filled by the flow
  TitleFont font;
  bool captioned;
  std::array<TextSource, 11> texts;
};

struct ErrorRecipe {
  int number;
  PageRecipe recipe;
  int exitButton;
  bool drawsPicture;
};

// Information pages by template; nullptr for an unknown one.
const PageRecipe* pageRecipe(int page);
// Error pages by number; nullptr for an unknown one.
const ErrorRecipe* errorRecipe(int number);

// Fills caption, title and the recipe's texts.
PageContent contentFrom(const PageRecipe& recipe, const class UiStrings& strings);

}  // namespace vk
