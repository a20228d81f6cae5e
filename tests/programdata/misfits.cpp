// A program's own data that must not build, one case at a time (the macro
// MISFIT_<case> names it); the case atTheLimits is the same data at the
// edge of what fits, and builds.
#include "runtime/runtime.h"

namespace zel {
namespace {

#if defined(MISFIT_atTheLimits)
// A title that fills the bars, bars as wide as the byline, a box on the
// screen's last row and column, the largest buffer, a one-character message.
constexpr BannerVariant kBanner{"\r\n\n", 0, false, 23, 0, "A title of 23 character", "\r\n"};
constexpr BannerVariant kLeadBanner{"", 5, true, 41, 17, "Backup Hard Disk and all", "\r\n\n", true};
constexpr Panel kPanel{PanelKind::Framed, {0, 0, 24, 79, 0x1E}};
constexpr WorkBufferVariant kBuffer{kLargestWorkBufferParagraphs, "", ""};
constexpr DirectoryContextVariant kContext{"*"};
#elif defined(MISFIT_titleBeyondItsBars)
constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 18, "A title of 23 character", "\r\n"};
#elif defined(MISFIT_barsNarrowerThanTheByline)
constexpr BannerVariant kBanner{"\r\n\n", 0, false, 22, 0, "Short", "\r\n"};
#elif defined(MISFIT_boxBelowTheScreen)
constexpr Panel kPanel{PanelKind::Plain, {1, 1, 25, 59, 0x1F}};
#elif defined(MISFIT_boxRightOfTheScreen)
constexpr Panel kPanel{PanelKind::Framed, {1, 1, 16, 80, 0x1E}};
#elif defined(MISFIT_boxCornersSwapped)
constexpr Panel kPanel{PanelKind::Framed, {16, 1, 1, 59, 0x1E}};
#elif defined(MISFIT_bufferBeyondOneCount)
constexpr WorkBufferVariant kBuffer{kLargestWorkBufferParagraphs + 1, "", ""};
#elif defined(MISFIT_bufferOfNothing)
constexpr WorkBufferVariant kBuffer{0, "", ""};
#elif defined(MISFIT_contextWithoutMessage)
constexpr DirectoryContextVariant kContext{""};
#elif defined(MISFIT_bannerByName)
[[maybe_unused]] void start() { Banner banner("bklarge"); }
#elif defined(MISFIT_bufferByName)
[[maybe_unused]] void start(Services& pc, Console& console) { WorkBuffer buffer(pc, console, "bklarge"); }
#elif defined(MISFIT_contextByName)
[[maybe_unused]] void start(Services& pc, Console& console) { DirectoryContext context(pc, console, "bklarge"); }
#else
#error "no such case"
#endif

}  // namespace
}  // namespace zel
