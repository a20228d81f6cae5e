// zelut: the host command that runs the PC.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "pc/commandhelp.h"
#include "pc/diskcommands.h"
#include "pc/diskconvert.h"
#include "pc/pccommands.h"
#include "pc/programlist.h"
#include "pc/programs.h"
#include "pc/runcommand.h"
#include "pc/runline.h"
#include "pc/zelutcommand.h"
#include "runtime/platform/machine/machine.h"

namespace {

constexpr const char* kFooter = R"(
With no command, zelut starts the launcher utilmenu on the PC: type the code
of a utility (zelut programs lists them); Esc at its first question, or at
"press enter for more, esc to end" after a utility, leaves it.

On the PC's screen, F12 opens the drive bay: insert a diskette image from
the PC's box, make a new one, eject, or write-protect A: and B: while a
program runs, or save a picture of the screen (S) in the PC's screenshots
folder. F12 never reaches a program (on a PC the BIOS keyboard service the
programs read does not report F12 either).

zelut print FILE.prn [--pdf OUT] draws a printer file as PDF pages, as the
PDF printer draws each print run: 66 lines a page, 80 or 132 columns, form
feeds start pages, code page 437 glyphs; the paper and the columns are the
PC's printer settings (A4 and 80 without a PC).)";

// The key script in `path`: read up to one byte past the longest script the
// machine holds, so that a file without end (/dev/zero, a pipe that never
// closes) is refused as soon as it is too long.
std::string readKeysFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ValidationError is a CLI::ParseError, so the try block in main reports it like a bad option. A
  // call from outside that block would let it escape.
  if (fd < 0) throw CLI::ValidationError("--keys-file", "cannot read " + path + ": " + std::strerror(errno));
  // The extra byte tells the two cases apart: a script of exactly kKeyScriptBytes leaves it unused
  // and is accepted, a longer one fills it and is refused.
  std::string script(size_t(zel::kKeyScriptBytes) + 1, '\0');
  size_t done = 0;
  // A read may return less than was asked, as a pipe does, so the pieces are joined here. Each
  // read asks for the room left and cannot run past the buffer.
  while (done < script.size()) {
    ssize_t n = ::read(fd, script.data() + done, script.size() - done);
    // A signal before any byte arrived is no error; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno before the message is built.
      int error = errno;
      ::close(fd);
      throw CLI::ValidationError("--keys-file", "cannot read " + path + ": " + std::strerror(error));
    }
    // End of file. An empty file gives an empty script, which is still a headless run.
    if (n == 0) break;
    done += size_t(n);
  }
  ::close(fd);
  if (done > size_t(zel::kKeyScriptBytes))
    throw CLI::ValidationError("--keys-file", path + " is longer than a key script may be (" +
                                                  std::to_string(zel::kKeyScriptBytes) + " bytes)");
  // Cuts off the unused zero bytes, which would otherwise count as part of the script.
  script.resize(done);
  return script;
}

// --pc goes before the command or after it, and names a directory: an
// empty one is refused rather than taken for the default PC.
void addPcOption(CLI::App* command, std::string& pcDirectory) {
  command->add_option("--pc", pcDirectory, "the PC's directory (default: $ZELUT_PC or the user's PC)")
      ->type_name("DIR")
      ->check(CLI::Validator(
          [](const std::string& value) {
            return value.empty() ? std::string("--pc needs a directory") : std::string();
          },
          ""));
}

// "A:", "b" and the like: a drive that takes diskettes. Another is a usage
// error, as a drive letter out of range is in --drive.
CLI::Validator disketteDriveName() {
  return CLI::Validator(
      [](const std::string& value) {
        std::string letter = value.size() == 2 && value[1] == ':' ? value.substr(0, 1) : value;
        bool diskette = letter.size() == 1 && (std::toupper(static_cast<unsigned char>(letter[0])) == 'A' ||
                                               std::toupper(static_cast<unsigned char>(letter[0])) == 'B');
        return diskette ? std::string() : "'" + value + "' is not a diskette drive: use A: or B:";
      },
      "");
}

// The picture's aspect: 720x400 square pixels, or 720x540 as a 4:3
// monitor showed it; without the option, the PC's [screenshot] aspect.
void addAspectOption(CLI::App* command, std::optional<std::string>& aspect) {
  command->add_option("--aspect", aspect, "the picture's aspect: square (720x400) or 4:3 (720x540)")
      ->check(CLI::IsMember({"square", "4:3"}));
}

struct RunCommandLine {
  zel::RunOptions run;
  std::string keys, keysFile;
  bool list = false;
  CLI::App* command = nullptr;
};

void addRunCommand(CLI::App& app, RunCommandLine& line, std::string& pcDirectory) {
  zel::RunOptions& run = line.run;
  CLI::App* command = line.command = app.add_subcommand("run", "run one program on the PC");
  addPcOption(command, pcDirectory);
  command->add_option("--drive", run.drives, "for this run, drive X is PATH; :ro write-protects it")
      ->type_name("X=PATH[:ro]")
      ->allow_extra_args(false);
  command->add_flag("--force", run.force, "take files that are no diskette images as diskettes all the same");
  command->add_option("--clock", run.clock, "the DOS clock starts then")->type_name("\"YYYY-MM-DD HH:MM:SS\"");
  auto* keysOption =
      command->add_option("--keys", line.keys, "run headless, typing this key script")->type_name("SCRIPT");
  command->add_option("--keys-file", line.keysFile, "run headless, typing the key script in FILE")
      ->type_name("FILE")
      ->check(zel::namesAFile())
      ->excludes(keysOption);
  command->add_option("--screen", run.screenFile, "write the final screen as UTF-8 text to FILE")
      ->type_name("FILE")
      ->check(zel::namesAFile());
  command->add_option("--attrs", run.attrsFile, "write the final screen's attributes to FILE")
      ->type_name("FILE")
      ->check(zel::namesAFile());
  command->add_option("--png", run.pngFile, "write the final screen as a PNG picture to FILE")
      ->type_name("FILE")
      ->check(zel::namesAFile());
  command
      ->add_option("--record", run.recordFile,
                   "write the keys typed and the drive bay's changes to FILE, as a key script")
      ->type_name("FILE")
      ->check(zel::namesAFile());
  addAspectOption(command, run.aspect);
  command->add_flag("--list", line.list, "list the programs (as zelut programs does) and end");
  // Everything from the program's name on is the program's: its name and
  // its command tail, options included (zelut run keyval --keys x passes
  // "--keys x" to keyval).
  command->prefix_command();
  zel::setUsageTail(command, "PROGRAM [ARGUMENTS...]");
  command->footer(
      "PROGRAM is one of the suite's programs (zelut programs lists them); what follows its\n"
      "name is its command tail, options included.");
}

// The program and its command tail, from what the run command left over.
void takeProgram(RunCommandLine& line) {
  std::vector<std::string> rest = line.command->remaining();
  if (line.list) return;
  if (!rest.empty() && rest.front().starts_with("-")) throw CLI::ExtrasError(rest);  // no program's name
  if (rest.empty())
    throw CLI::RequiredError("a program to run is missing (zelut programs lists them)", CLI::ExitCodes::RequiredError);
  line.run.program = rest.front();
  line.run.arguments.assign(rest.begin() + 1, rest.end());
}

// A program's name given as a command.
std::optional<std::string> hintForCommand(const std::string& word) {
  if (zel::isProgramName(word)) return "to run that program: zelut run " + word;
  if (word == "help") return std::string("for help: zelut --help, or zelut COMMAND --help");
  return std::nullopt;
}

// What the root takes before any command.
struct RootLine {
  std::string pcDirectory;
  std::string launcherRecord;  // --record before the command: the launcher's, or run's
};

void addRootOptions(CLI::App& app, RootLine& root) {
  app.set_version_flag("--version", std::string("zelut ") + ZELUT_VERSION, "show the version and end");
  app.footer(kFooter);
  app.require_subcommand(0, 1);
  addPcOption(&app, root.pcDirectory);
  app.add_option("--record", root.launcherRecord,
                 "write the keys typed in the launcher (or zelut run) and its programs to FILE, as a key script")
      ->type_name("FILE")
      ->check(zel::namesAFile());
}

int runParsed(RunCommandLine& runLine, const RootLine& root) {
  if (runLine.list) return zel::programsCommand();
  if (runLine.run.recordFile.empty()) runLine.run.recordFile = root.launcherRecord;
  if (runLine.command->count("--keys") || !runLine.keysFile.empty()) runLine.run.keys = runLine.keys;
  runLine.run.pcDirectory = root.pcDirectory;
  return zel::runCommand(runLine.run);
}

// True when the first word that is no root option is "run".
bool commandIsRun(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--pc" || word == "--record") {
      ++i;
      continue;
    }
    if (word.starts_with("--pc=") || word.starts_with("--record=")) continue;
    return word == "run";
  }
  return false;
}

// zelut run, the command every start of a program takes, parsed by a tree
// of the root and run alone: making every command's options costs as much
// as a short program's own work. Help, and any error, go to the whole tree
// (nothing: parse it), which says them as it says them for every command.
std::optional<int> runThroughItsOwnTree(int argc, char** argv) {
  if (!commandIsRun(argc, argv)) return std::nullopt;
  CLI::App app{"ZEL Utilities: DOS disk, diskette and file utilities on a PC of their own", "zelut"};
  RootLine root;
  addRootOptions(app, root);
  RunCommandLine runLine;
  addRunCommand(app, runLine, root.pcDirectory);
  try {
    app.parse(argc, argv);
    if (!runLine.command->parsed()) return std::nullopt;
    takeProgram(runLine);
  } catch (const CLI::Error&) {
    return std::nullopt;
  }
  try {
    if (!runLine.keysFile.empty()) runLine.keys = readKeysFile(runLine.keysFile);  // read once: it may be a pipe
  } catch (const CLI::ParseError& error) {
    zel::shapeCommandHelp(app);
    return zel::reportParseError(app, error, hintForCommand);
  }
  return runParsed(runLine, root);
}

}  // namespace

int zel::zelutMain(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // past the file-size limit a write fails, as in the programs
  // The usual run line needs no command tree at all.
  if (std::optional<zel::RunOptions> run = zel::readPlainRunLine(argc, argv)) return zel::runCommand(*run);
  if (std::optional<int> status = runThroughItsOwnTree(argc, argv)) return *status;
  CLI::App app{"ZEL Utilities: DOS disk, diskette and file utilities on a PC of their own", "zelut"};
  RootLine root;
  addRootOptions(app, root);
  std::string& pcDirectory = root.pcDirectory;
  const std::string& launcherRecord = root.launcherRecord;

  RunCommandLine runLine;
  addRunCommand(app, runLine, pcDirectory);
  CLI::App* init = app.add_subcommand("init", "make the PC (or put back the menu files of its own drive C)");
  CLI::App* status = app.add_subcommand("status", "show the PC's drives, media, printer, memory and settings");
  CLI::App* reset = app.add_subcommand("reset", "put the parameter table and verify back to their defaults");
  CLI::App* disk = app.add_subcommand("disk", "diskette images")->require_subcommand(1);
  zel::DiskCommandLine diskLine;
  for (CLI::App* command : zel::addDiskCommands(*disk, diskLine)) addPcOption(command, pcDirectory);
  std::string imagePath, drive;
  zel::DiskConvertCommand diskConvert(*disk);
  CLI::App* insert = app.add_subcommand("insert", "put a diskette image into A: or B:");
  insert->add_option("DRIVE", drive, "A: or B:")->required()->check(disketteDriveName());
  insert->add_option("IMAGE", imagePath, "an image file, or the name of one in the PC's diskette box")
      ->required()
      ->check(zel::namesAFile());
  bool force = false;
  insert->add_flag("--force", force, "take a file that is no diskette image as a diskette all the same");
  CLI::App* eject = app.add_subcommand("eject", "take the diskette out of A: or B:");
  eject->add_option("DRIVE", drive, "A: or B:")->required()->check(disketteDriveName());
  CLI::App* protect = app.add_subcommand("protect", "set or clear the write-protect tab of A: or B:");
  std::string onOff;
  protect->add_option("DRIVE", drive, "A: or B:")->required()->check(disketteDriveName());
  protect->add_option("STATE", onOff, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
  CLI::App* screenshot = app.add_subcommand("screenshot", "save the running PC's screen as a PNG picture");
  std::string pictureFile;
  screenshot->add_option("FILE", pictureFile, "the PNG file to write")->required()->check(zel::namesAFile());
  std::optional<std::string> pictureAspect;
  addAspectOption(screenshot, pictureAspect);
  for (CLI::App* command : {init, status, reset, insert, eject, protect, screenshot}) addPcOption(command, pcDirectory);
  CLI::App* print = app.add_subcommand("print", "draw a printer file (such as the PC's lpt1.prn) as PDF pages");
  zel::PrintOptions printOptions;
  print->add_option("FILE", printOptions.file, "the printer file: the bytes a program sent to LPT1")
      ->required()
      ->check(zel::namesAFile());
  print->add_option("--pdf", printOptions.pdfPath, "the PDF to write (default: FILE with .pdf for its extension)")
      ->type_name("OUT")
      ->check(zel::namesAFile());
  addPcOption(print, pcDirectory);
  CLI::App* programs = app.add_subcommand("programs", "list the suite's programs, each with what it does");

  zel::shapeCommandHelp(app);  // after every command is added

  try {
    app.parse(argc, argv);
    if (runLine.command->parsed()) takeProgram(runLine);
    if (!runLine.keysFile.empty()) runLine.keys = readKeysFile(runLine.keysFile);
  } catch (const CLI::ParseError& error) {
    return zel::reportParseError(app, error, hintForCommand);
  }
  // --record before the command, as --pc, goes with run or the launcher.
  if (!launcherRecord.empty() && !app.get_subcommands().empty() && !runLine.command->parsed()) {
    std::fprintf(stderr, "zelut: --record records the launcher or zelut run, nothing else\n");
    return zel::kUsageErrorStatus;
  }
  if (programs->parsed()) return zel::programsCommand();
  if (runLine.command->parsed()) return runParsed(runLine, root);
  if (init->parsed()) return zel::initCommand(pcDirectory);
  if (status->parsed()) return zel::statusCommand(pcDirectory);
  if (reset->parsed()) return zel::resetCommand(pcDirectory);
  if (std::optional<int> diskStatus = zel::runDiskCommand(diskLine, pcDirectory)) return *diskStatus;
  if (diskConvert.parsed()) return diskConvert.run();
  if (insert->parsed()) return zel::insertCommand(pcDirectory, drive, imagePath, force);
  if (eject->parsed()) return zel::ejectCommand(pcDirectory, drive);
  if (protect->parsed()) return zel::protectCommand(pcDirectory, drive, onOff == "on");
  if (screenshot->parsed()) return zel::screenshotCommand(pcDirectory, pictureFile, pictureAspect);
  if (print->parsed()) {
    printOptions.pcDirectory = pcDirectory;  // the PC before the command: whose printer settings apply
    return zel::printCommand(printOptions);
  }
  zel::RunOptions launcher;
  launcher.pcDirectory = pcDirectory;
  launcher.program = "utilmenu";
  launcher.recordFile = launcherRecord;
  return zel::runCommand(launcher);
}
