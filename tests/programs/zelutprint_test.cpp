// `zelut print FILE.prn`: a printer file drawn as PDF pages, as the PDF
// printer draws a print run. The PDF is judged from outside: pdftotext for
// the lines and pages (-bbox for where each glyph stands), pdfinfo for the
// page count and size, iconv's IBM437 for what the glyphs must be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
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
  EXPECT_NE(unwritable.out.find("zelut print: cannot write " + folder.at("no/such/out.pdf")), std::string::npos)
      << "told as the command's own: " << unwritable.out;

  Drawn badPaper("x", "paper = \"A5\"");
  EXPECT_EQ(badPaper.made.status, 1);
  EXPECT_NE(badPaper.made.out.find("bad paper 'A5'"), std::string::npos) << badPaper.made.out;
  EXPECT_EQ(run(zelut("print")).status, 2) << "a usage error";
}

// The way into a private mount namespace for a shell command ("unshare
// -m", or with a user namespace when not root); empty where none can be
// made here.
std::string privateMounts() {
  for (const char* unshare : {"unshare -m", "unshare -rm"})
    if (run(std::string(unshare) + " sh -c 'mount -t tmpfs none /mnt 2>/dev/null || mount -t tmpfs none /tmp'")
            .status == 0)
      return unshare;
  return "";
}

std::string singleQuoted(const std::string& text) { return "'" + text + "'"; }

bool isPdf(const std::string& path) { return run("pdfinfo " + singleQuoted(path)).status == 0; }

// A device, a link and a pipe named as the PDF: written into or followed,
// never replaced.
TEST_F(ZelutPrint, DevicesLinksAndPipesAsTheOutput) {
  test::TempDir folder;
  folder.write("run.prn", "hello\r\n");
  std::string print = zelut("--pc " + folder.at("nopc") + " print " + folder.at("run.prn") + " --pdf ");

  // /dev/null itself, in a namespace of the test's own where /dev is a
  // folder of the test holding the system's null device: were it replaced,
  // only the folder's entry would go.
  if (std::string unshare = privateMounts(); unshare.empty()) {
    ZEL_HOST_LACKS_FOR_A_PART("a private mount namespace, for /dev/null as the output");
  } else {
    folder.makeDirectory("dev");
    folder.write("dev/null", "");
    std::string script = "mount --bind /dev/null " + folder.at("dev/null") + " && mount --rbind " + folder.at("dev") +
                         " /dev && " + print + "/dev/null; echo status=$?; test -c /dev/null && echo device";
    Output devNull = run(unshare + " sh -c " + singleQuoted(script));
    EXPECT_NE(devNull.out.find("status=0"), std::string::npos) << devNull.out;
    EXPECT_NE(devNull.out.find("device"), std::string::npos) << "/dev/null is still the device: " << devNull.out;
  }

  Output piped = run(print + "/dev/stdout 2>" + folder.at("said") + " | cat >" + folder.at("piped.pdf"));
  EXPECT_EQ(piped.status, 0) << piped.out;
  EXPECT_TRUE(isPdf(folder.at("piped.pdf"))) << "the PDF came through the pipe";
  EXPECT_TRUE(folder.read("piped.pdf").ends_with("%%EOF\n")) << "and nothing after it";
  EXPECT_EQ(folder.read("said"), "/dev/stdout: 1 page\n") << "the count on stderr";
  EXPECT_TRUE(fs::is_symlink("/dev/stdout")) << "/dev/stdout is still a link";

  folder.write("real.pdf", "old");
  fs::create_symlink(folder.at("real.pdf"), folder.path() / "link.pdf");
  ::chmod(folder.at("real.pdf").c_str(), 0600);
  Output linked = run(print + folder.at("link.pdf"));
  EXPECT_EQ(linked.status, 0) << linked.out;
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link.pdf")) << "the link stays a link";
  EXPECT_TRUE(isPdf(folder.at("real.pdf"))) << "what it names is the PDF";
  EXPECT_EQ(fs::status(folder.path() / "real.pdf").permissions(), fs::perms(0600)) << "with the mode it had";
}

// The input is never its own output: `print X.pdf` names X.pdf by default,
// and a second name of the same file is the same file.
TEST_F(ZelutPrint, TheInputIsNeverTheOutput) {
  test::TempDir folder;
  const std::string bytes = "precious\r\n";
  folder.write("run.pdf", bytes);
  fs::create_hard_link(folder.path() / "run.pdf", folder.path() / "other.name");
  for (const std::string& output :
       {std::string(), " --pdf " + folder.at("other.name"), " --pdf " + folder.at("run.pdf")}) {
    Output refused = run(zelut("--pc " + folder.at("nopc") + " print " + folder.at("run.pdf") + output));
    EXPECT_EQ(refused.status, 1) << output << refused.out;
    EXPECT_NE(refused.out.find("is the file being read"), std::string::npos) << refused.out;
    EXPECT_EQ(folder.read("run.pdf"), bytes) << output;
  }
}

// A link planted at a temporary name the helper might use leads nowhere:
// the helper never opens a name that exists.
TEST_F(ZelutPrint, APlantedLinkBesideTheOutputIsNeverFollowed) {
  test::TempDir folder;
  folder.write("run.prn", "hello\r\n");
  folder.write("victim", "precious");
  // The helper's pid is the shell's, which it replaces; links at the names
  // a temporary file could be given from it.
  std::string plant = "for name in .out.pdf.$$.part .out.pdf.$$ .out.pdf.part; do ln -s " + folder.at("victim") + " " +
                      folder.at("") + "$name; done; exec " + std::string(ZELUT_BIN_DIR) + "/zelut-lpt --input " +
                      folder.at("run.prn") + " --pdf " + folder.at("out.pdf");
  Output made = run("sh -c " + singleQuoted(plant));
  EXPECT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(folder.read("victim"), "precious");
  EXPECT_TRUE(isPdf(folder.at("out.pdf")));
}

// On a full file system the PDF is not made and the old one stays, with
// status 1 and the reason; in a private mount namespace a tmpfs of 64 KB,
// else a file-size limit stands in for it.
TEST_F(ZelutPrint, AFullFileSystemLeavesTheOldPdf) {
  test::TempDir folder;
  std::string text;
  for (int line = 0; line < 20000; ++line) text += "line " + std::to_string(line * 7919 % 100003) + "\r\n";
  folder.write("big.prn", text);
  folder.makeDirectory("full");
  std::string print =
      zelut("--pc " + folder.at("nopc") + " print " + folder.at("big.prn") + " --pdf " + folder.at("full/out.pdf"));
  std::string prepare = "printf old >" + folder.at("full/out.pdf") + " && ";
  std::string unshare = privateMounts();
  std::string script = unshare.empty()
                           ? "ulimit -f 64 && " + prepare + print
                           : "mount -t tmpfs -o size=64k none " + folder.at("full") + " && " + prepare + print +
                                 "; status=$?; cat " + folder.at("full/out.pdf") + " >" + folder.at("kept") +
                                 "; ls -a " + folder.at("full") + " >" + folder.at("names") + "; exit $status";
  if (unshare.empty())
    ZEL_HOST_LACKS_FOR_A_PART("a private mount namespace: a file-size limit stands in for a full disk");
  Output full = run((unshare.empty() ? std::string("sh -c ") : unshare + " sh -c ") + singleQuoted(script));
  EXPECT_EQ(full.status, 1) << full.out;
  std::string reason = unshare.empty() ? "File too large" : "No space left on device";
  EXPECT_NE(full.out.find("cannot write " + folder.at("full/out.pdf") + ": " + reason), std::string::npos) << full.out;
  EXPECT_EQ(full.out.find("page"), std::string::npos) << "no pages are claimed: " << full.out;
  EXPECT_EQ(unshare.empty() ? folder.read("full/out.pdf") : folder.read("kept"), "old");
  if (!unshare.empty()) EXPECT_EQ(folder.read("names"), ".\n..\nout.pdf\n") << "no temporary file is left";
}

// A run of 50 MB whose lines end in CR alone, every line struck over the
// one before, drawn by the helper within 256 MB of address space.
TEST_F(ZelutPrint, AnOverstruckRunOf50MbTakesBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address sanitizer reserves more address space than the limit";
#endif
  test::TempDir folder;
  std::string line = "0123456789ABCDEFGHIJ";
  std::string text;
  text.reserve(50u << 20);
  for (int strike = 0; text.size() < (50u << 20); ++strike) {
    std::rotate(line.begin(), line.begin() + 1, line.end());
    text += line + line + line + line + "\r";
  }
  folder.write("over.prn", text);
  text.clear();
  text.shrink_to_fit();
  Output drawn =
      run("sh -c " + singleQuoted("ulimit -v 262144 && exec " + std::string(ZELUT_BIN_DIR) + "/zelut-lpt --input " +
                                  folder.at("over.prn") + " --pdf " + folder.at("over.pdf")));
  EXPECT_EQ(drawn.status, 0) << drawn.out;
  EXPECT_NE(drawn.out.find("over.pdf: 1 page"), std::string::npos) << drawn.out;
  EXPECT_TRUE(isPdf(folder.at("over.pdf")));
}

}  // namespace
}  // namespace zel
