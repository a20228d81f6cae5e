#include "runtime/platform/lpt/pdfpages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "runtime/platform/terminal/cp437.h"

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMarginPt = 0.4 * kPointsPerInch;
constexpr char kFontFamily[] = "DejaVu Sans Mono";

struct Paper {
  double widthPt, heightPt;
};
constexpr Paper kA4{595.276, 841.89}, kLetter{612, 792};

// cairo's writer: every write checked; a failure stops the drawing.
cairo_status_t writeOut(void* output, const unsigned char* data, unsigned int length) {
  bool written = static_cast<UserOutput*>(output)->write(std::span<const uint8_t>(data, length));
  return written ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

PdfPages::PdfPages(std::string path, PaperSize paper, int columns, OutputOptions output)
    : path_(std::move(path)), output_(std::make_unique<UserOutput>(path_, std::move(output))), columns_(columns) {
  Paper size = paper == PaperSize::Letter ? kLetter : kA4;
  widthPt_ = size.widthPt;
  heightPt_ = size.heightPt;
  if (!output_->ok()) {
    fail(output_->message());
    return;
  }
  surface_ = cairo_pdf_surface_create_for_stream(writeOut, output_.get(), widthPt_, heightPt_);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    fail("cannot write the PDF file " + path_ + ": " + cairo_status_to_string(cairo_surface_status(surface_)));
    return;
  }
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, fs::path(path_).filename().c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "ZEL Utilities LPT1");
  cairo_ = cairo_create(surface_);
  chooseFont();
}

PdfPages::~PdfPages() {
  if (cairo_) cairo_destroy(cairo_);
  if (surface_) cairo_surface_destroy(surface_);
}

// The grid fills the paper inside the margins: 66 lines of the height, the
// columns of the width; the glyphs as large as both allow, centred.
void PdfPages::chooseFont() {
  cairo_select_font_face(cairo_, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cairo_, 1.0);
  cairo_text_extents_t em;
  cairo_text_extents(cairo_, "M", &em);
  double advancePerPt = em.x_advance > 0 ? em.x_advance : 0.6;
  linePt_ = (heightPt_ - 2 * kMarginPt) / kLinesPerPage;
  pitchPt_ = (widthPt_ - 2 * kMarginPt) / columns_;
  double fontPt = std::min(pitchPt_ / advancePerPt, linePt_);
  pitchPt_ = std::min(pitchPt_, fontPt * advancePerPt * 1.0);
  cairo_set_font_size(cairo_, fontPt);
  cairo_font_extents_t font;
  cairo_font_extents(cairo_, &font);
  ascentPt_ = std::min(font.ascent, linePt_ * 0.8);
  leftPt_ = (widthPt_ - pitchPt_ * columns_) / 2;
  topPt_ = (heightPt_ - linePt_ * kLinesPerPage) / 2;
  cairo_scaled_font_t* scaled = cairo_get_scaled_font(cairo_);
  for (int code = 0; code < 256; ++code) {
    std::string_view utf8 = cp437Utf8(uint8_t(code));
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_status_t status = cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), int(utf8.size()), &glyphs,
                                                             &count, nullptr, nullptr, nullptr);
    if (status == CAIRO_STATUS_SUCCESS && count > 0) glyphs_[code] = glyphs[0].index;
    cairo_glyph_free(glyphs);
  }
}

// One call per sheet: every glyph at its grid place, with its text (code
// page 437 as Unicode) so that the PDF's text can be read back and found.
void PdfPages::drawSheet(const PrintedPage& sheet) {
  if (!cairo_ || failure_) return;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  for (const PrintedMark& mark : sheet.marks) {
    std::string_view utf8 = cp437Utf8(mark.code);
    glyphs.push_back({glyphs_[mark.code], leftPt_ + mark.column * pitchPt_, topPt_ + mark.line * linePt_ + ascentPt_});
    clusters.push_back({int(utf8.size()), 1});
    text.append(utf8);
  }
  cairo_set_source_rgb(cairo_, 0, 0, 0);
  if (!glyphs.empty())
    cairo_show_text_glyphs(cairo_, text.data(), int(text.size()), glyphs.data(), int(glyphs.size()), clusters.data(),
                           int(clusters.size()), cairo_text_cluster_flags_t(0));
  cairo_show_page(cairo_);
  if (!output_->ok())
    fail(output_->message());
  else if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS)
    fail("cannot draw the PDF file " + path_ + ": " + cairo_status_to_string(cairo_status(cairo_)));
}

bool PdfPages::finish() {
  if (!surface_) return false;
  if (cairo_) cairo_destroy(cairo_);
  cairo_ = nullptr;
  cairo_surface_finish(surface_);
  cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (!output_->ok()) {
    fail(output_->message());
    return false;
  }
  if (failure_) return false;
  if (status != CAIRO_STATUS_SUCCESS) {
    fail("cannot write the PDF file " + path_ + ": " + cairo_status_to_string(status));
    return false;
  }
  if (!output_->finish().ok()) {
    fail(output_->message());
    return false;
  }
  return true;
}

void releaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

void PdfPages::fail(const std::string& words) {
  if (!failure_) failure_ = words;
}

}  // namespace zel
