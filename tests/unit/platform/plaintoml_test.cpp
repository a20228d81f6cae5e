// The one-pass reader of the config's usual form: every text it takes, it
// reads as the TOML parser does; every other text it leaves to the parser.
#include "runtime/platform/session/plaintoml.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

TEST(PlainToml, ReadsItsFormAsTheParserDoes) {
  const char* texts[] = {
      "",
      "\n\n",
      "# a comment\n\t# another, indented\n",
      "top = 1\n[drives]\nA = \"diskettes/disk1.img\"\nD = \"\"\n",
      "[memory]\nfree_bytes = 589824\n[keyboard]\nesc_delay_ms=0\n",
      "[n]\nnegative = -12\nzero = 0\nminus_zero = -0\nlarge = 999999999999999999\n",
      "[f]\non = true\noff = false  # a comment after a value\ntight = 7#at once\n",
      "[s]\nhash = \"a # not a comment\"\nspaces = \"  two  words  \"\n",
      "  [indented]  \n  key_1-x   =   \"v\"   \n",
      "[last]\nno_newline = 5",
  };
  for (const char* text : texts) {
    std::optional<toml::table> plain = readPlainToml(text);
    ASSERT_TRUE(plain) << text;
    EXPECT_EQ(*plain, toml::parse(text)) << text;
  }
}

// Every text here is either no TOML (the parser refuses it and says where)
// or TOML of another form; none is read.
TEST(PlainToml, LeavesEveryOtherTextToTheParser) {
  const char* texts[] = {
      "[a]\nx = 1\n[a]\ny = 2\n",       // a section twice
      "[a]\nx = 1\nx = 2\n",            // a key twice
      "a = 1\n[a]\n",                   // a key and a section of one name
      "[a]\r\nx = 1\r\n",               // CR LF lines
      "[a.b]\nx = 1\n",                 // a dotted header
      "[ a ]\n",                        // blanks inside the brackets
      "[[a]]\nx = 1\n",                 // an array of tables
      "a.b = 1\n",                      // a dotted key
      "\"quoted\" = 1\n",               // a quoted key
      "x = \"tab\\there\"\n",           // an escape
      "x = 'literal'\n",                // a literal string
      "x = \"\"\"multi\nline\"\"\"\n",  // a multi-line string
      "x = \"caf\xc3\xa9\"\n",          // outside ASCII
      "# caf\xc3\xa9\n",                // in a comment too
      "x = \"open\n",                   // a string without its end
      "x = \"a\" b\n",                  // words after a value
      "x = +1\n",                       // a plus sign
      "x = 012\n",                      // a leading zero
      "x = 1_000\n",                    // underscores
      "x = 0x10\n",                     // hexadecimal
      "x = 1.5\n",                      // a float
      "x = 9999999999999999999\n",      // too large for a whole number
      "x = True\n",                     // no boolean
      "x = [1, 2]\n",                   // an array
      "x = {a = 1}\n",                  // an inline table
      "x = 1979-05-27\n",               // a date
      "x =\n",                          // no value
      "= 1\n",                          // no key
      "x 1\n",                          // no equals sign
      "[a\n",                           // no closing bracket
  };
  for (const char* text : texts) EXPECT_FALSE(readPlainToml(text)) << text;
}

}  // namespace
}  // namespace zel
