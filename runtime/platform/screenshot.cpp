#include "runtime/platform/screenshot.h"

#include <png.h>

#include <array>
#include <ctime>
#include <stdexcept>

#include "runtime/platform/font/cp437font.h"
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

void drawCell(const ScreenView& screen, int row, int column, ScreenPicture& picture) {
  const uint8_t* cell = screen.text + (row * kScreenColumns + column) * 2;
  uint8_t character = cell[0];
  CellColours colours = coloursOf(cell[1], screen.blink);
  bool joins = character >= kFirstLineCharacter && character <= kLastLineCharacter;
  for (int line = 0; line < kCellHeightPixels; ++line) {
    uint8_t bits = kCp437Font[character][line];
    uint8_t* pixel = picture.colours.data() + size_t(row * kCellHeightPixels + line) * size_t(picture.widthPixels) +
                     size_t(column * kCellWidthPixels);
    for (int x = 0; x < 8; ++x) pixel[x] = bits & (0x80 >> x) ? colours.foreground : colours.background;
    pixel[8] = joins && (bits & 0x01) ? colours.foreground : colours.background;
  }
}

}  // namespace

ScreenPicture drawScreen(const ScreenView& screen) {
  ScreenPicture picture;
  picture.widthPixels = kScreenColumns * kCellWidthPixels;
  picture.heightPixels = kScreenRows * kCellHeightPixels;
  picture.colours.assign(size_t(picture.widthPixels) * size_t(picture.heightPixels), 0);
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column) drawCell(screen, row, column, picture);
  return picture;
}

// libpng's simplified writer: a colour-mapped image of 16 entries, which it
// stores with 4 bits a pixel.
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
  return bytes;
}

void writeScreenPng(const ScreenView& screen, const std::string& path) {
  std::string picture = encodePng(drawScreen(screen));
  FileWriteResult written = writeUserFile(path, picture);
  if (!written.ok()) throw std::runtime_error(written.message(path));
}

void writeRunningScreenPng(const MachineState& machine, const std::string& path) {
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
  writeScreenPng(view, path);
}

}  // namespace zel
