// Renderer speed (Google Benchmark) and output size against ncurses for the keyval screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/keyvalscreen.h"
#include "bench/ncursesbytes.h"
#include "runtime/platform/terminal/renderer.h"

namespace zel::bench {
namespace {

// Keeps one screen, its view and the shadow together, so that each render() is compared with what
// the previous one left. The view refers to the memory of text, so a byte changed in text is seen
// by the next render() without further steps; a copied Frames would still view the original's
// text.
struct Frames {
  TextMemory text = keyvalScreen();
  ScreenView view;
  Renderer renderer{ColourDepth::Colours256};
  TerminalShadow shadow;
  std::string out;

  Frames() {
    view.text = text.data();
    view.cursorRow = kCursorRow;
    view.cursorColumn = kCursorColumn;
  }
  size_t render() {
    out.clear();
    renderer.render(view, {}, shadow, out);
    return out.size();
  }
  // The change the ncurses run makes.
  void changeOne() { text[(kChangeRow * kScreenColumns + kChangeColumn) * 2] = 'X'; }
};

void BM_FullRepaint(benchmark::State& state) {
  Frames f;
  for (auto _ : state) {
    // Marking the shadow invalid forces the whole screen out again; without this, only the first
    // iteration would be a full paint.
    f.shadow.valid = 0;
    benchmark::DoNotOptimize(f.render());
  }
  state.counters["bytes"] = double(f.out.size());
}
BENCHMARK(BM_FullRepaint);

void BM_OneCellChange(benchmark::State& state) {
  Frames f;
  // The first full paint happens outside the timed loop and fills the shadow.
  f.render();
  uint8_t& cell = f.text[(kChangeRow * kScreenColumns + kChangeColumn) * 2];
  for (auto _ : state) {
    // The letter alternates, X, Y, X, so each iteration differs from the frame before; a fixed
    // letter would measure unchanged frames from the second iteration on.
    cell = cell == 'X' ? 'Y' : 'X';
    benchmark::DoNotOptimize(f.render());
  }
  state.counters["bytes"] = double(f.out.size());
}
BENCHMARK(BM_OneCellChange);

void BM_UnchangedFrame(benchmark::State& state) {
  Frames f;
  f.render();
  for (auto _ : state) benchmark::DoNotOptimize(f.render());
}
BENCHMARK(BM_UnchangedFrame);

void printByteComparison() {
  Frames f;
  size_t full = f.render();
  // Must follow the first render(), which filled the shadow; only then is the second size that of
  // the single change.
  f.changeOne();
  size_t oneCell = f.render();
  NcursesBytes curses = ncursesBytes(keyvalScreen());
  std::printf("keyval screen, 256 colours   full repaint   one cell\n");
  std::printf("  zelut renderer            %8zu bytes  %5zu bytes\n", full, oneCell);
  std::printf("  ncurses (xterm-256color)  %8zu bytes  %5zu bytes\n\n", curses.fullPaintBytes, curses.oneCellBytes);
}

}  // namespace
}  // namespace zel::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zel::bench::printByteComparison();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
