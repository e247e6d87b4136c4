// A page updating files and a group of a published product through the
// loopback plug-in: its built-in update servers are 127.0.0.1, the first
// six on port 9009, where this test's update server answers with the
// origin of an HTTP server that serves the product's download tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "BrowserRun.h"
#include "LoopbackProduct.h"

namespace {

const char kManifest[] =
    "product npupdate\n"
    "serverversion 3\n"
    "file a.txt 2 0\n"
    "file b.txt 1 1\n"
    "file c.txt 4 2\n"
    "group maps 2\n"
    "first a.txt b.txt\n";

class LoopbackUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::map<std::string, std::string> sources = {
        {"a.txt", "alpha content, stored"},
        {"b.txt", std::string(3000, 'b') + "end of b"},
        {"c.txt", "charlie charlie charlie charlie charlie charlie"}};
    std::string error;
    ASSERT_TRUE(product_.Publish(kManifest, sources, 3, &error)) << error;
  }

  LoopbackProduct product_;
};

TEST_F(LoopbackUpdate, APageUpdatesFilesAndAGroupWithTheirEvents) {
  BrowserRun run = RunBrowser(
      "setwindow\n"
      "attach OnUpdateStateChanged\nattach OnReadyForUpdate\nattach OnUpdateTaskCountChanged\n"
      "attach OnUpdateFileSuccess\nattach OnUpdateFileFailed\n"
      "attach OnUpdateResourceGroupSuccess\nattach OnUpdateProgressChanged\n"
      "call SetProduct \"npupdate\" 2 524288000 104857600 => true\n"
      // The states on the way may pass between two ticks on loopback; the
      // state of readiness is always reported, before readiness itself.
      "expect-event OnUpdateStateChanged \"ReadyForUpdate\"\n"
      "expect-event OnReadyForUpdate\n"
      "call IsReadyForUpdate => true\n"
      "call IsFileReady \"c.txt\" => false\n"
      "call UpdateFile \"c.txt\" => true\n"
      "expect-event OnUpdateFileSuccess \"c.txt\"\n"
      "call IsFileReady \"c.txt\" => true\n"
      "call UpdateResourceGroup \"maps\" => true\n"
      "expect-event OnUpdateResourceGroupSuccess \"maps\"\n"
      "call IsResourceGroupReady \"maps\" => true\n"
      "call IsFileReady \"a.txt\" => true\n"
      "call UpdateFile \"missing.txt\" => *\n"
      "expect-event OnUpdateFileFailed \"missing.txt\"\n"
      "call TakeOffUpdatedFiles => \"\"\n"
      "call GetUpdateTaskCount => 0\n");
  EXPECT_EQ(0, run.exitCode) << run.output;
  if (GetEnvironmentVariableA("NPAPI_TEST_VERBOSE", nullptr, 0)) std::printf("%s", run.output.c_str());
  EXPECT_GE(product_.Connections(), 1);
}

}  // namespace
