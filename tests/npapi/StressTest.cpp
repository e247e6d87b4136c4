// The call-sequence stress of the plug-in: the test browser plays a hostile
// page of seeded random steps against the loopback plug-in (StressRun.h in
// tests/fixtures/npbrowser says what it does and checks), with one of its
// products published on loopback servers so that updates run too, under
// Wine's heap checking.
//
// The suite runs a fixed seed for a few thousand steps. A longer run by hand:
//   VELMOR_NPAPI_STRESS_STEPS=200000 scripts/wine-session.sh build/i686 \
//     bash -c 'cd build/i686 && ctest -R NpapiStress --output-on-failure'
// takes a new seed each time and prints it ("stress: seed N"); add
// VELMOR_NPAPI_STRESS_SEED=N to play that run again, and
// VELMOR_NPAPI_STRESS_VERBOSE=1 for the browser's whole output.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "BrowserRun.h"
#include "LoopbackProduct.h"

namespace {

const int kSuiteSteps = 3000;
const char kSuiteSeed[] = "20261212";

const char kManifest[] =
    "product npstress0\n"
    "serverversion 2\n"
    "file a.txt 2 0\n"
    "file b.txt 1 1\n"
    "group maps 2\n"
    "first a.txt\n";

std::string Environment(const char* name) {
  char value[64] = {};
  DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? std::string(value) : std::string();
}

TEST(NpapiStress, AHostilePageLeavesNothingBroken) {
  LoopbackProduct product;
  std::string error;
  ASSERT_TRUE(product.Publish(kManifest,
                              {{"a.txt", "alpha"}, {"b.txt", std::string(5000, 'b')}}, 2, &error))
      << error;
  const std::string stepsSetting = Environment("VELMOR_NPAPI_STRESS_STEPS");
  const int steps = stepsSetting.empty() ? kSuiteSteps : std::atoi(stepsSetting.c_str());
  std::string seed = Environment("VELMOR_NPAPI_STRESS_SEED");
  if (seed.empty() && stepsSetting.empty()) seed = kSuiteSeed;
  std::string arguments = "npkvtplayer_loopback.dll --stress " + std::to_string(steps);
  if (!seed.empty()) arguments += " --seed " + seed;
  // A few thousand steps take seconds; the bound only ends a hung run.
  const unsigned timeoutMs = 120000 + static_cast<unsigned>(steps) * 50;
  BrowserRun run = RunBrowserWith(arguments, timeoutMs);
  if (!Environment("VELMOR_NPAPI_STRESS_VERBOSE").empty()) std::printf("%s", run.output.c_str());
  // The seed line first, so that a failing run can be played again.
  for (const char* line : {"stress: seed", "stress: "}) {
    const size_t at = line[8] ? run.output.find(line) : run.output.rfind(line);
    if (at != std::string::npos) {
      std::printf("%s\n", run.output.substr(at, run.output.find('\n', at) - at).c_str());
    }
  }
  // A fault ends the browser with its exception as its status; Wine reports
  // it, and any damage its heap checking finds, on the output the browser
  // inherited from this test, where the suite's heap checking sees it.
  const size_t tail = run.output.size() > 20000 ? run.output.size() - 20000 : 0;
  EXPECT_EQ(0, run.exitCode) << run.output.substr(tail);
}

}  // namespace
