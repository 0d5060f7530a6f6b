#include "module_def.h"

#include <gtest/gtest.h>

namespace celink {
namespace {

TEST(ModuleDef, ReadsLibraryEntryExportsAndOrdinalImports) {
  ModuleDef def;
  std::string error;
  ASSERT_TRUE(
      parseModuleDef("# comment\nLIBRARY X.dll\nENTRY Main\nBASE 0x20000000\nEXPORTS\n"
                     "  One\n  Two\nIMPORTS A.dll\n  F @5\n\tG @0x10\nIMPORTS B.dll\n"
                     "  H @65535\n",
                     def, error))
      << error;
  EXPECT_EQ(def.library, "X.dll");
  EXPECT_EQ(def.entry, "Main");
  EXPECT_EQ(def.imageBase, 0x20000000u);
  EXPECT_EQ(def.exports, (std::vector<std::string>{"One", "Two"}));
  ASSERT_EQ(def.imports.size(), 3u);
  EXPECT_EQ(def.imports[1].dll, "A.dll");
  EXPECT_EQ(def.imports[1].symbol, "G");
  EXPECT_EQ(def.imports[1].ordinal, 16);
  EXPECT_EQ(def.imports[2].dll, "B.dll");
  EXPECT_EQ(def.imports[2].ordinal, 65535);
}

TEST(ModuleDef, RejectsMalformedDefinitions) {
  const char* cases[] = {
      "ENTRY Main\n",                                         // no library
      "LIBRARY X.dll\n",                                      // no entry
      "LIBRARY X.dll\nENTRY M\n  Stray\n",                    // member outside a block
      "LIBRARY X.dll\nENTRY M\nIMPORTS A.dll\n  F 5\n",       // ordinal without @
      "LIBRARY X.dll\nENTRY M\nIMPORTS A.dll\n  F @65536\n",  // ordinal too large
      "LIBRARY X.dll\nENTRY M\nIMPORTS A.dll\n  F @-1\n",     // negative ordinal
      "LIBRARY X.dll\nENTRY M\nBASE 0x10001000\n",            // base not on 64 KB
      "LIBRARY X.dll\nENTRY M\nFROBNICATE\n",                 // unknown keyword
  };
  for (const char* text : cases) {
    ModuleDef def;
    std::string error;
    EXPECT_FALSE(parseModuleDef(text, def, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace celink
