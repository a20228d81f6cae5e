#include "diskette/dskcopy.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 4, "Copy 5 1/4 \" 360 kb Diskette(s)", "\r\n\n"};

constexpr char kCopyFailed[] = " * un - successful disk copy ! more ? ( y or n ) :  ";

}  // namespace

Dskcopy::Dskcopy(Services& pc) : dialogue_(pc, kBanner, false) {}

void Dskcopy::run() {
  dialogue_.start();
  while (onePass()) {
  }
  dialogue_.end();
}

bool Dskcopy::onePass() {
  dialogue_.paintPass();
  if (!dialogue_.askDrives() || !dialogue_.confirmStart()) return false;
  dialogue_.lookUpVolume(dialogue_.inputDrive());
  dialogue_.lookUpVolume(dialogue_.outputDrive());
  bool copied = dialogue_.copyDiskette();
  return dialogue_.askMore(copied ? kCopyDone : kCopyFailed);
}

}  // namespace zel
