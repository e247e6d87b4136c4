// Two controls of one product on one page run the one "game.dll" the
// process loads for it; the sample game keeps one state for the whole
// process and calls back with the host value of the control that started it
// last. Once the page removed that control, the other control's game goes on
// calling back with the removed control's value: that reaches no control,
// and touches nothing freed (the test runs under Wine's heap checking, see
// CMakeLists.txt).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ControlFixture.h"

using namespace activex_test;

namespace {

long GameLogged(const std::string& folder, const std::string& line)
{
    std::vector<std::string> log = GameHostTest::SampleLog(folder);
    return static_cast<long>(std::count(log.begin(), log.end(), line));
}

bool RunGame(IDispatch* control)
{
    VARIANT r;
    return CallByName(control, L"RunGame", {Text(L"")}, &r) == S_OK &&
           ControlOf(control)->Loader().IsGameRunning();
}

TEST_F(ControlGameTest, AGameCallingBackWithARemovedControlsValueReachesNoControl)
{
    TestContainer firstContainer(true), secondContainer(true);
    RecordingSink firstSink(kEventIid), secondSink(kEventIid);
    IDispatch* first = CreateSited(firstContainer, firstSink);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(NameProductAndInstallGame(
        first, "activate_fire=Ev|x\nactivate_exit=Code\nactivate_times=1000000\n"));
    ASSERT_TRUE(RunGame(first));
    IDispatch* second = CreateSited(secondContainer, secondSink);
    ASSERT_NE(second, nullptr);
    VARIANT r;
    std::wstring name(product.begin(), product.end());
    ASSERT_EQ(CallByName(second, L"SetProduct", {Text(name.c_str()), Uint(5), Uint(1), Uint(1)}, &r),
              S_OK);
    ASSERT_EQ(V_BOOL(&r), VARIANT_TRUE);
    ASSERT_TRUE(RunGame(second));

    secondContainer.Unsite();
    second->Release();
    ASSERT_NE(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
    const int heard = firstSink.calls[14] + firstSink.calls[15];
    const long calls = GameLogged(folder, "Callback fire");
    // The first control's ticks go on making the game call back.
    EXPECT_TRUE(PumpUntil([&] { return GameLogged(folder, "Callback fire") >= calls + 3; }));
    EXPECT_EQ(firstSink.calls[14] + firstSink.calls[15], heard);
    EXPECT_TRUE(ControlOf(first)->Loader().IsGameRunning());

    firstContainer.Unsite();
    first->Release();
    EXPECT_EQ(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
}

} // namespace
