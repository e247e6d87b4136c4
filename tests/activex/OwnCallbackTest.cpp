// A game event the game raises from its own window procedure, outside any
// call of the control's, whose handler removes the control from the page.
// When the callback returns, the game's code that raised it still runs: the
// library says it cannot be unloaded until the game has been exited and
// freed from the thread's message loop, so no loaded game keeps the address
// of a callback of a freed library. Under Wine's heap checking (see
// CMakeLists.txt).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageFixture.h"

using namespace activex_test;

namespace {

class OwnGameCallback : public PageFixture {};

TEST_F(OwnGameCallback, RemovingTheControlInsideItFreesTheGameBeforeTheLibraryMayGo)
{
    const std::string product = GameHostTest::UniqueProduct("axown");
    const std::string folder = GameHostTest::ProductFolder(product);
    GameHostTest::RemoveFolder(folder);
    ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", "ownwindow_fire=Own|w\n"));
    TestContainer container(true);
    RecordingSink sink(kvtplayer::kEventIid);
    IDispatch* control = CreateControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Advise(control, &sink));
    ASSERT_TRUE(container.Site(control));
    VARIANT result;
    const std::wstring name(product.begin(), product.end());
    ASSERT_EQ(CallByName(control, L"SetProduct",
                         {Text(name.c_str()), Uint(5), Uint(524288000), Uint(104857600)}, &result),
              S_OK);
    ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"x")}, &result), S_OK);
    const DISPID kOnGameEvent = 14;
    bool removed = false;
    sink.onEvent = [&](DISPID event) {
        if (event != kOnGameEvent || removed)
            return;
        removed = true;
        container.Unsite();
        control->Release();
    };
    // Stops right after the message whose handling removed the control.
    ASSERT_TRUE(PumpUntil([&] { return removed; })) << "the game's event never came";
    EXPECT_NE(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "the game still holds the library's callbacks";
    EXPECT_TRUE(LibraryCanUnload());
    EXPECT_EQ(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
    const std::vector<std::string> log = GameHostTest::SampleLog(folder);
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{"OwnWindow fire", "Callback fire", "OwnWindow returned",
                                        "Exit", "Unload"}),
              std::vector<std::string>(log.end() - 5, log.end()));
    EXPECT_EQ(sink.References(), 1);
    GameHostTest::RemoveFolder(folder);
}

} // namespace
