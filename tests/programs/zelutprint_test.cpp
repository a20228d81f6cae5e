// `zelut print FILE.prn`: a printer file drawn as PDF pages, as the PDF
// printer draws a print run. The PDF is judged from outside: pdftotext for
// the lines and pages (-bbox for where each glyph stands), pdfinfo for the
// page count and size, iconv's IBM437 for what the glyphs must be.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/judges.h"
#include "tests/support/tempdir.h"

namespace zel {
namespace {
namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string out;
};

Output run(const std::string& command) {
  Output output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.out.append(buffer, got);
  int status = ::pclose(pipe);
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

std::string zelut(const std::string& arguments) { return std::string(ZELUT_BIN_DIR) + "/zelut " + arguments; }

// A printer file of `bytes` drawn on a PC whose [printer] has `settings`
// (none: no PC); its pages as pdftotext -layout lays them out, blank lines
// and trailing blanks left out.
struct Drawn {
  test::TempDir folder;
  Output made;
  std::string pdf;
  Drawn(const std::string& bytes, const std::string& settings = "") {
    folder.write("run.prn", bytes);
    pdf = folder.at("run.pdf");
    if (!settings.empty()) {
      folder.makeDirectory("pc");
      folder.write("pc/config.toml", "[printer]\n" + settings + "\n");
    }
    made = run(zelut("--pc " + folder.at(settings.empty() ? "nopc" : "pc") + " print " + folder.at("run.prn") +
                     " --pdf " + pdf));
  }
  std::vector<std::vector<std::string>> pages() const {
    std::string text = run("pdftotext -layout " + pdf + " -").out;
    std::vector<std::vector<std::string>> pages(1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      for (; !line.empty() && line[0] == '\f'; line.erase(0, 1)) pages.emplace_back();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!line.empty()) pages.back().push_back(line);
    }
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    return pages;
  }
  std::string info(const std::string& field) const {
    std::string text = run("pdfinfo " + pdf).out;
    size_t at = text.find(field + ":");
    if (at == std::string::npos) return "";
    size_t value = text.find_first_not_of(' ', at + field.size() + 1);
    return text.substr(value, text.find('\n', value) - value);
  }
};

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int index = 0; index < times; ++index) all += text;
  return all;
}

std::string numberedLines(int count) {
  std::string lines;
  char line[16];
  for (int number = 1; number <= count; ++number) {
    std::snprintf(line, sizeof line, "L%02d\r\n", number);
    lines += line;
  }
  return lines;
}

std::vector<std::string> numberedTexts(int first, int last) {
  std::vector<std::string> texts;
  char line[16];
  for (int number = first; number <= last; ++number) {
    std::snprintf(line, sizeof line, "L%02d", number);
    texts.push_back(line);
  }
  return texts;
}

class ZelutPrint : public ::testing::Test {
 protected:
  void SetUp() override { ZEL_REQUIRE_JUDGES("pdftotext", "pdfinfo", "iconv"); }
};

TEST_F(ZelutPrint, PagesAndLinesAsAPrinterMakesThem) {
  using Pages = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::string bytes;
    std::string options;
    Pages pages;
  };
  const Case cases[] = {
      {"66 lines a page", numberedLines(67), "", {numberedTexts(1, 66), {"L67"}}},
      {"a form feed starts a page", "A\r\n\fB\r\n", "", {{"A"}, {"B"}}},
      {"blank sheets fed by form feeds are left out", "\f\fA\f\f\fB\f\f", "", {{"A"}, {"B"}}},
      {"a run that printed nothing is one blank page", "\r\n\f", "", {}},
      {"the 81st character starts the next line", std::string(81, 'x') + "\r\n", "", {{std::string(80, 'x'), "x"}}},
      {"80 characters and CR LF are one line", std::string(80, 'x') + "\r\nY", "", {{std::string(80, 'x'), "Y"}}},
      {"132 columns", std::string(133, 'x'), "columns = 132", {{std::string(132, 'x'), "x"}}},
      {"NUL and other control bytes move nothing", std::string("a\0\x01\x1B\x7F", 5) + "b", "", {{"ab"}}},
  };
  for (const Case& c : cases) {
    Drawn drawn(c.bytes, c.options);
    ASSERT_EQ(drawn.made.status, 0) << c.what << ": " << drawn.made.out;
    EXPECT_EQ(drawn.pages(), c.pages) << c.what;
    std::string count = std::to_string(std::max<size_t>(1, c.pages.size()));
    EXPECT_EQ(drawn.info("Pages"), count) << c.what;
    EXPECT_NE(drawn.made.out.find(drawn.pdf + ": " + count + " page"), std::string::npos) << drawn.made.out;
  }
}

// Where each word stands, from pdftotext -bbox: the left edge of the
// first word that is `text`.
double leftOf(const std::string& bbox, const std::string& text, double* top = nullptr) {
  std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>");
  for (std::sregex_iterator it(bbox.begin(), bbox.end(), word), end; it != end; ++it) {
    if ((*it)[3] != text) continue;
    if (top) *top = std::stod((*it)[2]);
    return std::stod((*it)[1]);
  }
  return -1;
}

// Where the head goes, judged by where pdftotext finds each word: LF keeps
// the column, a tab goes to the next multiple of 8, CR and BS move back so
// that what follows overstrikes.
TEST_F(ZelutPrint, TheHeadMovesAsOnAPrinter) {
  Drawn drawn("0123456789\r\nab\ncd\r\na\tb\r\n\tc\r\nabc\r___\r\nxy\b\b--\r\nx\b\by");
  ASSERT_EQ(drawn.made.status, 0) << drawn.made.out;
  std::string bbox = run("pdftotext -bbox " + drawn.pdf + " -").out;
  double firstTop = 0;
  double left = leftOf(bbox, "0123456789", &firstTop);
  ASSERT_GE(left, 0) << bbox;
  std::regex digits("xMax=\"([0-9.]+)\"[^>]*>0123456789<");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(bbox, found, digits)) << bbox;
  double pitch = (std::stod(found[1]) - left) / 10;
  struct Case {
    const char* word;
    int column;
    int line;
  };
  const Case cases[] = {{"ab", 0, 1},  {"cd", 2, 2}, {"b", 8, 3},  {"c", 8, 4}, {"abc", 0, 5},
                        {"___", 0, 5}, {"xy", 0, 6}, {"--", 0, 6}, {"y", 0, 7}};
  double line1Top = 0;
  leftOf(bbox, "ab", &line1Top);
  double linePitch = line1Top - firstTop;
  for (const Case& c : cases) {
    double top = 0;
    double at = leftOf(bbox, c.word, &top);
    EXPECT_NEAR(at, left + c.column * pitch, 0.01) << c.word << "\n" << bbox;
    EXPECT_NEAR(top, firstTop + c.line * linePitch, 0.01) << c.word;
  }
}

// Every glyph of code page 437's upper half (FFh is a blank), as iconv's
// IBM437 table says it is.
TEST_F(ZelutPrint, CodePage437BytesShowTheirGlyphs) {
  std::string bytes;
  for (int code = 0x80; code < 0xFF; ++code) {
    bytes += char(code);
    if (code % 16 == 15) bytes += "\r\n";
  }
  test::TempDir folder;
  folder.write("bytes", bytes);
  std::string expected = run("iconv -f IBM437 -t UTF-8 " + folder.at("bytes") + " | tr -d '\\r'").out;
  Drawn drawn(bytes);
  ASSERT_EQ(drawn.made.status, 0) << drawn.made.out;
  std::vector<std::string> lines = drawn.pages().at(0);
  std::istringstream want(expected);
  for (size_t index = 0; index < 8; ++index) {
    std::string line;
    std::getline(want, line);
    ASSERT_LT(index, lines.size());
    EXPECT_EQ(lines[index], line) << "row " << index;
  }
}

// The paper and columns of the PC's printer, else A4 and 80; the widest
// line stays inside the paper.
TEST_F(ZelutPrint, PaperAndColumnsOfThePc) {
  struct Case {
    std::string settings;
    std::string size;
    bool wide;
  };
  const Case cases[] = {
      {"", "595.276 x 841.89 pts (A4)", false},
      {"paper = \"letter\"", "612 x 792 pts (letter)", false},
      {"paper = \"A4\"\ncolumns = 132", "595.276 x 841.89 pts (A4)", true},
      {"paper = \"letter\"\ncolumns = 132", "612 x 792 pts (letter)", true},
  };
  for (const Case& c : cases) {
    Drawn drawn(repeated("0123456789", 13) + "AB", c.settings);
    ASSERT_EQ(drawn.made.status, 0) << c.settings << drawn.made.out;
    EXPECT_EQ(drawn.info("Page size"), c.size) << c.settings;
    std::string bbox = run("pdftotext -bbox " + drawn.pdf + " -").out;
    std::regex right("xMax=\"([0-9.]+)\"");
    double widest = 0;
    for (std::sregex_iterator it(bbox.begin(), bbox.end(), right), end; it != end; ++it)
      widest = std::max(widest, std::stod((*it)[1]));
    EXPECT_LT(widest, std::stod(c.size)) << c.settings << ": inside the paper";
    EXPECT_EQ(drawn.pages().at(0).size(), c.wide ? 1u : 2u) << c.settings << ": 132 characters on one line or two";
  }
}

TEST_F(ZelutPrint, OutputBesideTheFileAndFailures) {
  test::TempDir folder;
  folder.write("lpt1.prn", "hello\r\n");
  Output beside = run(zelut("--pc " + folder.at("nopc") + " print " + folder.at("lpt1.prn")));
  EXPECT_EQ(beside.status, 0) << beside.out;
  EXPECT_TRUE(folder.exists("lpt1.pdf")) << "FILE.prn gives FILE.pdf";
  EXPECT_FALSE(folder.exists("nopc")) << "print never makes a PC";

  Output missing = run(zelut("--pc " + folder.at("nopc") + " print " + folder.at("none.prn")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("there is no printer file " + folder.at("none.prn")), std::string::npos) << missing.out;

  Output unwritable = run(zelut("--pc " + folder.at("nopc") + " print " + folder.at("lpt1.prn") + " --pdf " +
                                folder.at("no/such/out.pdf")));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.out.find("cannot write " + folder.at("no/such/out.pdf")), std::string::npos)
      << unwritable.out;

  Drawn badPaper("x", "paper = \"A5\"");
  EXPECT_EQ(badPaper.made.status, 1);
  EXPECT_NE(badPaper.made.out.find("bad paper 'A5'"), std::string::npos) << badPaper.made.out;
  EXPECT_EQ(run(zelut("print")).status, 2) << "a usage error";
}

}  // namespace
}  // namespace zel
