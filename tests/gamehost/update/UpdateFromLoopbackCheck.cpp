// A page's update through the game host of the loopback build: the product
// query goes to 127.0.0.1:9009, answered here with the download server that
// the script started (VELMOR_NGINX_ORIGIN, serving the published product),
// and the files and group the page asks for arrive with their events.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameHostTestSupport.h"
#include "GameLoader.h"
#include "KeyRouting.h"
#include "LoopbackQueryServer.h"
#include "ProductReplyBuilder.h"
#include "ScriptTable.h"
#include "TextConversion.h"

using namespace GameHostTest;

namespace {

// Its product folder is removed both before the test and after it.
constexpr const char* kProduct = "ghupdate";

// Exact whole-string match; a prefix does not count.
bool Has(const std::vector<std::string>& events, const std::string& event) {
  for (const std::string& e : events) {
    if (e == event) return true;
  }
  return false;
}

// The first exact match, or -1 when the event is absent.
int IndexOf(const std::vector<std::string>& events, const std::string& event) {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] == event) return static_cast<int>(i);
  }
  return -1;
}

TEST(UpdateFromLoopbackTest, FilesAndGroupsArriveWithTheirEvents) {
  // The test fails, not skips, without the origin, since it only makes sense under the script.
  const char* origin = std::getenv("VELMOR_NGINX_ORIGIN");
  ASSERT_NE(nullptr, origin) << "run through update-from-loopback.sh";
  UsePrivateLogFolder();
  RemoveFolder(ProductFolder(kProduct));

  // The good reply's entries are replaced by a single entry, the script's origin with a trailing
  // slash, so downloads go to that server.
  TestFixtures::ReplyPlan plan = TestFixtures::GoodReply(kProduct, 3);
  plan.entries.clear();
  plan.entries.push_back({std::string(origin) + "/", false});
  TestFixtures::LoopbackQueryServer server(TestFixtures::BuildReply(plan));
  ASSERT_TRUE(server.Ok()) << "127.0.0.1:9009 is taken";

  RecordingOwner owner;
  KeyRouting keys;
  keys.ResetToDefaults();
  std::unique_ptr<GameLoader> loader(new GameLoader(HostFlavour::Netscape));
  ASSERT_TRUE(loader->Init(&owner, GetModuleHandleW(nullptr), nullptr));
  ScriptContext context = {loader.get(), &keys};
  auto call = [&](int number, std::vector<ScriptValue> args) {
    ScriptValue result;
    EXPECT_EQ(ScriptCallStatus::Ok,
              InvokeScriptMethod(context, number, args.data(), args.size(), &result));
    return FormatValue(result);
  };

  ASSERT_EQ("true", call(15, {ScriptValue::WideText(Utf8ToWide(kProduct)), ScriptValue::UInt32(2),
                              ScriptValue::UInt32(524288000), ScriptValue::UInt32(104857600)}));
  // Up to 60000 rounds of about 1 ms. Each round lets the server answer a pending query before
  // OnTimer runs, then scans the whole event list, so an event already recorded returns at once.
  auto tickUntil = [&](const std::string& event) {
    for (int i = 0; i < 60000; ++i) {
      server.Poll();
      loader->OnTimer();
      if (Has(owner.events, event)) return true;
      Sleep(1);
    }
    return false;
  };
  // On timeout the message carries the state that call 24 reports.
  ASSERT_TRUE(tickUntil("OnReadyForUpdate")) << "state " << call(24, {});
  EXPECT_GE(server.Answered(), 1);
  EXPECT_EQ("true", call(23, {}));
  EXPECT_EQ("ReadyForUpdate", call(24, {}));
  // Calls 17 and 19 name the file c.txt and the group maps. The success events awaited below
  // confirm each one.
  EXPECT_EQ("true", call(17, {ScriptValue::Text("c.txt")}));
  EXPECT_EQ("true", call(19, {ScriptValue::Text("maps")}));
  EXPECT_TRUE(tickUntil("OnUpdateFileSuccess(c.txt)"));
  EXPECT_TRUE(tickUntil("OnUpdateResourceGroupSuccess(maps)"));
  EXPECT_EQ("true", call(16, {ScriptValue::Text("c.txt")}));
  EXPECT_EQ("true", call(18, {ScriptValue::Text("maps")}));
  // a.txt was never asked for by name; it counts as present because the group maps holds it.
  EXPECT_EQ("true", call(16, {ScriptValue::Text("a.txt")})) << "a member of maps";

  // The order of one product's events: state changes and readiness first,
  // then task counts before the names they end with.
  int ready = IndexOf(owner.events, "OnReadyForUpdate");
  // 24 is the length of "OnUpdateTaskCountChanged", so this finds the first task-count event
  // whatever its argument.
  int firstTask = -1;
  for (size_t i = 0; i < owner.events.size(); ++i) {
    if (owner.events[i].compare(0, 24, "OnUpdateTaskCountChanged") == 0) {
      firstTask = static_cast<int>(i);
      break;
    }
  }
  EXPECT_GT(firstTask, ready);
  EXPECT_LT(firstTask, IndexOf(owner.events, "OnUpdateFileSuccess(c.txt)"));
  // The ReadyForUpdate state change sits directly before OnReadyForUpdate.
  EXPECT_EQ(IndexOf(owner.events, "OnUpdateStateChanged(ReadyForUpdate)") + 1, ready);
  std::string log = PluginLogText();
  EXPECT_NE(std::string::npos, log.find("Update file success c.txt."));
  EXPECT_NE(std::string::npos, log.find("Update resource group success maps."));
  // The loader is released first so it no longer uses the product folder when that folder is
  // removed.
  loader.reset();
  RemoveFolder(ProductFolder(kProduct));
}

}  // namespace
