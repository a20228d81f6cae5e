#include "runtime/platform/screenshot.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <ctime>
#include <stdexcept>

#include "runtime/platform/font/psffont.h"
#include "runtime/platform/hostio/useroutput.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/terminal/renderer.h"

namespace zel {
namespace {

constexpr uint8_t kFirstLineCharacter = 0xC0, kLastLineCharacter = 0xDF;
constexpr int kPaletteColours = 16;
constexpr int kCopyTries = 20;
constexpr long kCopyPauseNs = 2'000'000;

using TextMemory = std::array<uint8_t, kTextMemoryBytes>;

// Read through a volatile pointer, so that each copy reads the memory again.
void copyText(const MachineState& machine, TextMemory& to) {
  const volatile uint8_t* from = machine.textMemory;
  for (size_t index = 0; index < to.size(); ++index) to[index] = from[index];
}

struct CellColours {
  uint8_t foreground = 7;
  uint8_t background = 0;
};

CellColours coloursOf(uint8_t attribute, bool blink) {
  return {uint8_t(attribute & 0x0F), uint8_t(blink ? (attribute >> 4) & 0x07 : attribute >> 4)};
}

void drawCell(const ScreenView& screen, const ScreenFont& font, int row, int column, ScreenPicture& picture) {
  const uint8_t* cell = screen.text + (row * kScreenColumns + column) * 2;
  uint8_t character = cell[0];
  CellColours colours = coloursOf(cell[1], screen.blink);
  bool joins = character >= kFirstLineCharacter && character <= kLastLineCharacter;
  for (int line = 0; line < kCellHeightPixels; ++line) {
    uint8_t bits = font.rows[size_t(character) * kCp437GlyphRows + size_t(line)];
    uint8_t* pixel = picture.colours.data() + size_t(row * kCellHeightPixels + line) * size_t(picture.widthPixels) +
                     size_t(column * kCellWidthPixels);
    for (int x = 0; x < 8; ++x) pixel[x] = bits & (0x80 >> x) ? colours.foreground : colours.background;
    pixel[8] = joins && (bits & 0x01) ? colours.foreground : colours.background;
  }
}

ScreenPicture drawSquare(const ScreenView& screen, const ScreenFont& font) {
  ScreenPicture picture;
  picture.widthPixels = kScreenColumns * kCellWidthPixels;
  picture.heightPixels = kScreenRows * kCellHeightPixels;
  picture.colours.assign(size_t(picture.widthPixels) * size_t(picture.heightPixels), 0);
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) drawCell(screen, font, row, column, picture);
  return picture;
}

// Each row of the taller picture is the square one's row under its middle:
// (y + 1/2) * 400 / 540, rounded down.
ScreenPicture stretched(const ScreenPicture& square, int heightPixels) {
  ScreenPicture picture{square.widthPixels, heightPixels, {}};
  picture.colours.reserve(size_t(square.widthPixels) * size_t(heightPixels));
  for (int y = 0; y < heightPixels; ++y) {
    int from = (2 * y + 1) * square.heightPixels / (2 * heightPixels);
    auto begin = square.colours.begin() + long(from) * square.widthPixels;
    picture.colours.insert(picture.colours.end(), begin, begin + square.widthPixels);
  }
  return picture;
}

// pHYs: pixels per unit across and down, and the unit (0: the ratio
// alone). Square pixels at either aspect.
std::string physChunk() {
  const uint8_t data[] = {'p', 'H', 'Y', 's', 0, 0, 0, 1, 0, 0, 0, 1, 0};
  uLong crc = crc32(0, data, sizeof data);
  std::string chunk = {0, 0, 0, 9};
  chunk.append(reinterpret_cast<const char*>(data), sizeof data);
  for (int shift = 24; shift >= 0; shift -= 8) chunk += char(crc >> shift & 0xFF);
  return chunk;
}

// The signature (8 bytes) and IHDR (4 length, 4 type, 13 data, 4 CRC).
constexpr size_t kAfterHeaderBytes = 8 + 25;

}  // namespace

ScreenFontError::ScreenFontError(const std::string& path, const std::string& reason)
    : std::runtime_error("the screen font " + path + " does not serve: " + reason +
                         " (install console-data, or name an 8x16 PSF font as [screenshot] font)"),
      reason_(reason) {}

ScreenFont loadScreenFont(const std::string& path) {
  try {
    Cp437Glyphs glyphs = cp437Glyphs(readPsfFile(path));
    return {std::move(glyphs.rows), std::move(glyphs.lacking)};
  } catch (const PsfError& error) {
    std::string why = error.what();
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    throw ScreenFontError(path, why);
  }
}

std::string fontNote(const ScreenFont& font, const std::string& path) {
  if (font.lacking.empty()) return "";
  return "the screen font " + path + " lacks the code page 437 characters " + cp437Codes(font.lacking) +
         ": drawn as boxes";
}

ScreenPicture drawScreen(const ScreenView& screen, const ScreenFont& font, PictureAspect aspect) {
  ScreenPicture square = drawSquare(screen, font);
  return aspect == PictureAspect::FourByThree ? stretched(square, kFourByThreeHeightPixels) : square;
}

// libpng's simplified writer: a colour-mapped image of 16 entries, which it
// stores with 4 bits a pixel; the pHYs chunk goes in after the header.
std::string encodePng(const ScreenPicture& picture) {
  png_color palette[kPaletteColours];
  for (int colour = 0; colour < kPaletteColours; ++colour) {
    uint32_t rgb = cgaColour(colour);
    palette[colour] = {png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)};
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.widthPixels);
  image.height = png_uint_32(picture.heightPixels);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kPaletteColours;
  png_alloc_size_t sizeBytes = 0;
  if (!png_image_write_get_memory_size(image, sizeBytes, 0, picture.colours.data(), 0, palette))
    throw std::runtime_error(std::string("cannot make the PNG: ") + image.message);
  std::string bytes(sizeBytes, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &sizeBytes, 0, picture.colours.data(), 0, palette))
    throw std::runtime_error(std::string("cannot make the PNG: ") + image.message);
  bytes.resize(sizeBytes);
  return bytes.insert(kAfterHeaderBytes, physChunk());
}

ScreenPng screenPng(const ScreenView& screen, const PictureSettings& settings) {
  ScreenFont font = loadScreenFont(settings.fontPath);
  return {encodePng(drawScreen(screen, font, settings.aspect)), fontNote(font, settings.fontPath), font.lacking.size()};
}

std::string writeScreenPng(const ScreenView& screen, const PictureSettings& settings, const std::string& path) {
  ScreenPng picture = screenPng(screen, settings);
  FileWriteResult written = writeUserFile(path, picture.bytes);
  if (!written.ok()) throw std::runtime_error(written.message(path));
  return picture.note;
}

std::string writeRunningScreenPng(const MachineState& machine, const PictureSettings& settings,
                                  const std::string& path) {
  TextMemory text{}, again{};
  copyText(machine, text);
  for (int attempt = 0; attempt < kCopyTries; ++attempt) {
    timespec pause{0, kCopyPauseNs};
    nanosleep(&pause, nullptr);
    copyText(machine, again);
    if (again == text) break;
    text = again;
  }
  ScreenView view = screenViewOf(machine);
  view.text = text.data();
  return writeScreenPng(view, settings, path);
}

}  // namespace zel
