#include "tests/support/pngjudge.h"

#include <iconv.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace zel::test {
namespace {

constexpr int kColumns = 80, kRows = 25, kCellWidth = 9, kCellHeight = 16;
constexpr char32_t kFullBlock = 0x2588;

std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
  ::pclose(pipe);
  return output;
}

// The next number of a netpbm header, past blanks and # comments.
bool headerNumber(const std::string& bytes, size_t& offset, int& number) {
  for (;;) {
    while (offset < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[offset]))) ++offset;
    if (offset >= bytes.size() || bytes[offset] != '#') break;
    while (offset < bytes.size() && bytes[offset] != '\n') ++offset;
  }
  size_t start = offset;
  while (offset < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[offset]))) ++offset;
  if (offset == start) return false;
  number = std::stoi(bytes.substr(start, offset - start));
  return true;
}

std::vector<char32_t> codePoints(const std::string& line) {
  std::vector<char32_t> points;
  for (size_t index = 0; index < line.size();) {
    auto lead = static_cast<unsigned char>(line[index++]);
    int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t value = more == 0 ? lead : lead & (0x3F >> more);
    for (int step = 0; step < more && index < line.size(); ++step)
      value = value << 6 | (static_cast<unsigned char>(line[index++]) & 0x3F);
    points.push_back(value);
  }
  return points;
}

// The IBM437 byte of `point` by glibc's table; -1 where it has none (the
// pictures 01h-1Fh and 7Fh, which it maps to control characters).
int ibm437Byte(char32_t point) {
  iconv_t cd = iconv_open("IBM437", "UTF-32LE");
  if (cd == iconv_t(-1)) return -1;
  char in[4] = {char(point & 0xFF), char(point >> 8 & 0xFF), char(point >> 16 & 0xFF), 0};
  char out[4] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = sizeof in, outLeft = sizeof out;
  size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  return done == size_t(-1) || outLeft != sizeof out - 1 ? -1 : static_cast<unsigned char>(out[0]);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream stream(text);
  for (std::string row; std::getline(stream, row);) rows.push_back(row);
  return rows;
}

struct Cell {
  char32_t character = 0;
  uint32_t foreground = 0, background = 0;
};

// The cell's pixels that show the foreground, or a problem.
std::string judgeCell(const DecodedPicture& picture, int row, int column, const Cell& cell, std::string& glyph) {
  int x0 = column * kCellWidth, y0 = row * kCellHeight;
  bool blank = cell.character == ' ' || cell.character == 0xA0;
  int code = ibm437Byte(cell.character);
  bool lineCharacter = code >= 0xC0 && code <= 0xDF;
  std::ostringstream where;
  where << "cell " << row << "," << column << " (U+" << std::hex << uint32_t(cell.character) << "): ";
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      uint32_t pixel = picture.at(x0 + x, y0 + y);
      if (pixel != cell.foreground && pixel != cell.background)
        return where.str() + "a pixel in neither of its colours";
      bool on = pixel == cell.foreground && cell.foreground != cell.background;
      if (blank && pixel != cell.background) return where.str() + "a blank that is not all background";
      if (cell.character == kFullBlock && pixel != cell.foreground) return where.str() + "a full block with a gap";
      if (x == kCellWidth - 1 && !lineCharacter && pixel != cell.background)
        return where.str() + "the ninth column is not background";
      if (x == kCellWidth - 1 && lineCharacter && pixel != picture.at(x0 + x - 1, y0 + y))
        return where.str() + "a line character whose ninth column does not repeat its eighth";
      glyph += on ? '#' : '.';
    }
  }
  return {};
}

}  // namespace

DecodedPicture decodePng(const std::string& path) {
  DecodedPicture picture;
  std::string decoder = judgePath("pngtopnm");
  if (decoder.empty()) {
    picture.problem = "pngtopnm is not installed";
    return picture;
  }
  std::string bytes = commandOutput("'" + decoder + "' '" + path + "' 2>/dev/null");
  size_t offset = 2;
  int maxValue = 0;
  if (bytes.rfind("P6", 0) != 0 || !headerNumber(bytes, offset, picture.width) ||
      !headerNumber(bytes, offset, picture.height) || !headerNumber(bytes, offset, maxValue) || maxValue != 255) {
    picture.problem = "pngtopnm gave no 8-bit colour picture for " + path;
    return picture;
  }
  ++offset;  // the one blank after the header
  size_t count = size_t(picture.width) * size_t(picture.height);
  if (bytes.size() < offset + count * 3) {
    picture.problem = "pngtopnm's picture of " + path + " is cut short";
    return picture;
  }
  for (size_t index = 0; index < count; ++index) {
    const auto* rgb = reinterpret_cast<const unsigned char*>(bytes.data() + offset + index * 3);
    picture.pixels.push_back(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
  }
  return picture;
}

std::string pictureDisagreement(const DecodedPicture& picture, const std::string& text, const std::string& attributes,
                                bool blink) {
  if (!picture.problem.empty()) return picture.problem;
  if (picture.width != kColumns * kCellWidth || picture.height != kRows * kCellHeight)
    return "the picture is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", not 720x400";
  std::vector<std::string> textRows = lines(text), attributeRows = lines(attributes);
  if (textRows.size() != kRows || attributeRows.size() != kRows) return "the dumps are not 25 lines";
  std::map<char32_t, std::string> glyphOf;
  std::map<std::string, char32_t> characterOf;
  for (int row = 0; row < kRows; ++row) {
    std::vector<char32_t> characters = codePoints(textRows[size_t(row)]);
    if (characters.size() != kColumns || attributeRows[size_t(row)].size() != kColumns * 2)
      return "dump line " + std::to_string(row) + " is not 80 cells";
    for (int column = 0; column < kColumns; ++column) {
      int attribute = std::stoi(attributeRows[size_t(row)].substr(size_t(column) * 2, 2), nullptr, 16);
      Cell cell{characters[size_t(column)], kCgaRgb[attribute & 0x0F],
                kCgaRgb[blink ? (attribute >> 4) & 0x07 : attribute >> 4]};
      std::string glyph;
      if (std::string problem = judgeCell(picture, row, column, cell, glyph); !problem.empty()) return problem;
      if (cell.foreground == cell.background || cell.character == ' ' || cell.character == 0xA0) continue;
      auto [known, added] = glyphOf.emplace(cell.character, glyph);
      if (!added && known->second != glyph) return "two cells of one character with different glyphs";
      auto [owner, fresh] = characterOf.emplace(glyph, cell.character);
      if (!fresh && owner->second != cell.character) return "two characters drawn with one glyph";
    }
  }
  return {};
}

}  // namespace zel::test
