#pragma once
// The outside tools that judge what our code writes (dosfstools, mtools,
// tmux, the IBM437 converter of iconv). A test that needs one states it with
// ZEL_REQUIRE_JUDGES: without the judge the test is skipped, or fails when
// CI is set (non-empty), so that a CI run never passes unjudged.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace zel::test {

// True when the environment variable CI is set and not empty.
bool judgesRequired();

// Full path of the program `name` on PATH; empty when it is not installed.
// The sbin folders (where dosfstools lives, outside a normal user's PATH)
// are added to the end of this process's PATH on first use, so that a
// command that names a judge finds the one found here.
std::string judgePath(const std::string& name);

// The names among `names` that judgePath does not find, blank-separated;
// empty when all are installed.
std::string missingJudges(std::initializer_list<const char*> names);

}  // namespace zel::test

// Ends the current test (a void function: a test body or SetUp) because the
// judge `what` is missing: a failure under CI, else a skip.
#define ZEL_JUDGE_MISSING(what)                                             \
  do {                                                                      \
    if (::zel::test::judgesRequired()) FAIL() << "judge missing: " << what; \
    GTEST_SKIP() << "judge missing: " << what;                              \
  } while (0)

// Ends the current test as ZEL_JUDGE_MISSING does unless every program named
// is installed.
#define ZEL_REQUIRE_JUDGES(...)                                                              \
  do {                                                                                       \
    if (std::string missing_ = ::zel::test::missingJudges({__VA_ARGS__}); !missing_.empty()) \
      ZEL_JUDGE_MISSING(missing_);                                                           \
  } while (0)

// Ends the current test because this host cannot give it what it needs (a
// private mount namespace, a device node, extended attributes): a failure
// when CI is set, else a skip, as for a missing judge.
#define ZEL_HOST_LACKS(what)                                                  \
  do {                                                                        \
    if (::zel::test::judgesRequired()) FAIL() << "this host lacks: " << what; \
    GTEST_SKIP() << "this host lacks: " << what;                              \
  } while (0)

// Goes on without the part of a test that needs what this host lacks: a
// failure when CI is set (the test goes on), else a note on the output.
#define ZEL_HOST_LACKS_FOR_A_PART(what)                                                 \
  do {                                                                                  \
    if (::zel::test::judgesRequired())                                                  \
      ADD_FAILURE() << "this host lacks: " << what;                                     \
    else                                                                                \
      std::printf("a part left out, this host lacks: %s\n", std::string(what).c_str()); \
  } while (0)

// The FAT judges: dosfstools and the mtools that the tests run.
#define ZEL_REQUIRE_FAT_JUDGES() \
  ZEL_REQUIRE_JUDGES("mkfs.fat", "fsck.fat", "mcopy", "mdir", "mlabel", "mmd", "mattrib", "minfo")
