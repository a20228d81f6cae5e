#pragma once
// The programs of the suite, the parts of the one executable that the host
// command `zelut` shares: each entry runs its program as its main would.
#include <span>

#include "base/suiteprogram.h"

namespace zel {

int utilmenuMain(const ProgramStart& start);
int fmt360Main(const ProgramStart& start);
int autofmtMain(const ProgramStart& start);
int fmtddhdMain(const ProgramStart& start);
int dskcopyMain(const ProgramStart& start);
int dskcompMain(const ProgramStart& start);
int fmtcopyMain(const ProgramStart& start);
int showbpbMain(const ProgramStart& start);
int showdbtMain(const ProgramStart& start);
int qdirMain(const ProgramStart& start);
int keyvalMain(const ProgramStart& start);
int vollabelMain(const ProgramStart& start);
int eraseallMain(const ProgramStart& start);
int bkhdiskMain(const ProgramStart& start);
int bkdirMain(const ProgramStart& start);
int bklargeMain(const ProgramStart& start);
int rslargeMain(const ProgramStart& start);
int filecmMain(const ProgramStart& start);
int txtconvMain(const ProgramStart& start);
int lptextMain(const ProgramStart& start);
int lpanyMain(const ProgramStart& start);
int receditMain(const ProgramStart& start);

// The launcher and the 21 utilities, by name.
std::span<const SuiteProgram> suitePrograms();

}  // namespace zel
