#pragma once
// Printed sheets drawn as the pages of a PDF file with cairo: monospaced
// glyphs (DejaVu Sans Mono, which has every glyph of code page 437) on a
// grid of 66 lines and 80 or 132 columns, fitted inside margins of the
// paper. The file is written as every file the user names (useroutput.h):
// a file appears whole or not at all, a device or pipe is written into.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/machinestate.h"
#include "runtime/platform/hostio/useroutput.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/lpt/printedpages.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace zel {

class PdfPages {
 public:
  // `output`: what the file must not be, and whether one already there is kept.
  PdfPages(std::string path, PaperSize paper, int columns, OutputOptions output = {});
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  // What went wrong so far in plain words; nullopt while all is well.
  const std::optional<std::string>& failure() const { return failure_; }
  void drawSheet(const PrintedPage& sheet);
  // Ends the file and puts it in place; false (failure() says why) when it
  // could not be written.
  bool finish();

 private:
  void fail(const std::string& words);
  void chooseFont();

  std::string path_;
  std::unique_ptr<UserOutput> output_;
  int columns_;
  double widthPt_ = 0, heightPt_ = 0;
  double leftPt_ = 0, topPt_ = 0, pitchPt_ = 0, linePt_ = 0, ascentPt_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  unsigned long glyphs_[256] = {};
  std::optional<std::string> failure_;
};

// Gives back what cairo and fontconfig keep for the whole process (fonts,
// caches), once no PdfPages is left: a process that ends has nothing of
// theirs left over for a leak checker.
void releaseDrawingCaches();

}  // namespace zel
