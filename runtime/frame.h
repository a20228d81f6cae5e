#pragma once
// The program frame every program has in common: the caller's screen saved
// at start and given back at the end, the colour configuration, the framed
// background, the run primitives and the banner.
#include <array>
#include <cstdint>

#include "runtime/banner.h"
#include "runtime/console.h"
#include "runtime/layer.h"

namespace zel {

class Services;
class BiosServices;

struct SavedScreen {
  uint8_t videoMode = 0;
  uint8_t cursorRow = 0;
  uint8_t cursorColumn = 0;
  uint8_t cursorStart = 0;
  uint8_t cursorEnd = 0;
  uint8_t borderColour = 0;
  uint8_t colourAdapter = 0;  // 1: 80x25 colour display
  uint16_t textSegment = 0;   // B800h or B000h
  std::array<uint8_t, 4000> image{};
};

inline constexpr int kColourConfigBytes = 30;
inline constexpr char kColourConfigFile[] = "zelutcfg.fil";

// The 30-byte record of the colour configuration file; only bytes 0
// (border colour), 3 (frame attribute) and 6 (background attribute) count.
struct ColourConfig {
  std::array<uint8_t, kColourConfigBytes> bytes = {0x00, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x1B,
                                                   '[',  '1',  ';',  '4',  '3',  ';',  '3',  '3',  'm',  0x00,
                                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  uint8_t borderColour() const { return bytes[0]; }
  uint8_t frameAttribute() const { return bytes[3]; }
  uint8_t backgroundAttribute() const { return bytes[6]; }
};

inline constexpr uint8_t kDefaultBorderColour = 3;
inline constexpr uint8_t kDefaultBackground = 0x6E;
inline constexpr uint8_t kDefaultFrame = 0x5F;
inline constexpr uint8_t kBlinkOff = 0x09;  // port 3D8h: 80x25 text, video on, blinking off
inline constexpr uint8_t kBlinkOn = 0x29;

// The single-line box characters of code page 437.
namespace boxchar {
inline constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
inline constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
}  // namespace boxchar

// One run of cells in one character and attribute. The run primitives leave
// row and column on the cell after the last one written.
struct CellRun {
  uint8_t row = 0;
  uint8_t column = 0;
  uint8_t attribute = 0;
  uint8_t character = ' ';
  uint16_t count = 0;
};

// Going right, wrapping to the next row after column 79.
void horizontalRun(BiosServices& bios, CellRun& run);
// Going down, wrapping to the next column after row 24.
void verticalRun(BiosServices& bios, CellRun& run);

// Thrown by exitProgram; the program runner catches it.
struct ProgramExit {
  int returnCode = 0;
};

class Frame {
 public:
  Frame(Services& pc, Console& console);

  // Fills the saved screen, all but the cursor shape.
  void saveScreen();
  // Reads "zelutcfg.fil" from the current directory when it opens.
  void readColourConfig();
  // Reads the cursor shape into the saved screen and the console.
  void keepCursorShape();
  // Border, blanks in the background attribute, the screen frame; cursor at 0,0.
  void paintBackground();
  void drawScreenFrame(uint8_t attribute);
  // A fresh stamp into the banner's sixth line.
  void stampBanner(Banner& banner);
  // The banner's start (newline text or cursor move), then its seven lines.
  void showBanner(const Banner& banner);
  // Blinking back on, the caller's screen back, return code 0. Never returns.
  [[noreturn]] void exitProgram();
  void restoreScreen();

  const SavedScreen& savedScreen() const { return saved_; }
  const ColourConfig& colourConfig() const { return config_; }
  bool configMissing() const { return configMissing_; }

 private:
  Services& pc_;
  Console& console_;
  SavedScreen saved_{};
  ColourConfig config_{};
  bool configMissing_ = false;
};

}  // namespace zel
