// fontgen FONT OUTPUT: writes the C++ source of the screen font
// (cp437font.h) from the console font FONT, a PSF file with a Unicode table
// and a glyph for every code page 437 character. Exit status 1, with the
// reason, when the font does not serve.
#include <cstdio>
#include <fstream>

#include "runtime/platform/font/cp437font.h"
#include "runtime/platform/font/psffont.h"

namespace {

std::string sourceOf(const std::vector<uint8_t>& glyphs, const char* fontPath) {
  std::string text = std::string("// Made by fontgen from ") + fontPath + "; not to be edited.\n" +
                     "#include \"runtime/platform/font/cp437font.h\"\n\nnamespace zel {\n\n" +
                     "const uint8_t kCp437Font[256][kGlyphRows] = {\n";
  char number[8];
  for (int code = 0; code < 256; ++code) {
    text += "    {";
    for (int row = 0; row < zel::kGlyphRows; ++row) {
      std::snprintf(number, sizeof number, "0x%02X", unsigned(glyphs[size_t(code * zel::kGlyphRows + row)]));
      text += (row ? ", " : "") + std::string(number);
    }
    std::snprintf(number, sizeof number, "%02Xh", unsigned(code));
    text += std::string("},  // ") + number + "\n";
  }
  return text + "};\n\n}  // namespace zel\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen FONT.psf[.gz] OUTPUT.cpp\n");
    return 2;
  }
  try {
    std::vector<uint8_t> glyphs = zel::cp437Glyphs(zel::readPsfFile(argv[1]));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << sourceOf(glyphs, argv[1]);
    if (!out.flush()) throw zel::PsfError(std::string("cannot write ") + argv[2]);
  } catch (const zel::PsfError& error) {
    std::fprintf(stderr, "fontgen: %s\n", error.what());
    return 1;
  }
  return 0;
}
