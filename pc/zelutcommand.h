#pragma once
// The host command `zelut`: its command line and the exit status.

namespace zel {

int zelutMain(int argc, char** argv);

}  // namespace zel
