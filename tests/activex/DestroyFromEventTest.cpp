// A page that destroys the control from inside one of its events, in every
// way a page or its browser can: releasing the last reference, closing the
// control's window, removing its client site, sending WM_DESTROY, or
// removing the element (close, unsite, release). The frame that fired the
// event (the timer tick, a script call, a window message, a game callback)
// returns without touching the dead control, no event follows, and once the
// control is gone nothing of it is left: no game, no file system, no hook,
// no object. These run with Wine's heap checking on (see CMakeLists.txt), so
// a use after free faults instead of passing by luck.
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ControlFixture.h"
#include "MessageHook.h"

using namespace activex_test;
using namespace kvtplayer;

namespace {

// How the destroying event is reached.
enum class Reach { Tick, RunGame, WindowMessage, StopGame };

struct EventCase {
    const char* name;
    DISPID event;
    const char* ini;  // null: no game, the file system's events
    Reach reach;
};

void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name; }

const EventCase kEventCases[] = {
    {"UpdateState", 2, nullptr, Reach::Tick},
    {"ReadyForUpdate", 3, nullptr, Reach::Tick},
    {"TaskCount", 4, nullptr, Reach::Tick},
    {"UpdateProgress", 9, nullptr, Reach::Tick},
    {"UpdateSpeed", 10, nullptr, Reach::Tick},
    {"FileSuccess", 5, nullptr, Reach::Tick},
    {"FileFailed", 6, nullptr, Reach::Tick},
    {"GroupSuccess", 7, nullptr, Reach::Tick},
    {"GroupFailed", 8, nullptr, Reach::Tick},
    {"RunSuccessFromRunGame", 11, "", Reach::RunGame},
    {"RunFailureFromRunGame", 12, "init_result=7\n", Reach::RunGame},
    {"LoadingProgressWhileInitialising", 13, "init_pending=1\nstep.1=0,0,0,0.5\n", Reach::Tick},
    {"GameEventFromAnInitStep", 14, "init_pending=1\nstep_fire=Step|one\n", Reach::Tick},
    {"RunSuccessFromTheLastStep", 11, "init_pending=1\nstep.1=0,1,0,0\n", Reach::Tick},
    {"RunFailureFromAStep", 12, "init_pending=1\nstep.1=9,0,0,0\n", Reach::Tick},
    {"GameEventWhileRunning", 14, "activate_fire=Ev|x\nactivate_exit=Code\n", Reach::Tick},
    {"GameExitWhileRunning", 15, "activate_exit=Code\n", Reach::Tick},
    {"GameEventFromAWindowMessage", 14,
     "windowproc_fire_on=512\nactivate_times=0\nactivate_fire=Win|y\n", Reach::WindowMessage},
    {"GameEventFromTheGamesExit", 14, "exit_fire=Bye|z\n", Reach::StopGame},
};

class DestroyFromEvent : public ControlGameTest,
                         public ::testing::WithParamInterface<std::tuple<EventCase, Destroy>> {
protected:
    void SetUp() override
    {
        ControlGameTest::SetUp();
        objectsBefore = comcontrol::ComModule::ObjectCount();
    }

    // Everything the tick reports, two names on each list.
    void FillFileSystem()
    {
        files.updateState = 5;
        files.ready = true;
        files.taskCount = 2;
        files.workers[0] = GameHostTest::WorkerInfo{"x", 4, 1, 1.0f};
        files.lists[0] = "f1;f2";
        files.lists[1] = "e1;e2";
        files.lists[2] = "g1;g2";
        files.lists[3] = "h1;h2";
    }

    // What the page does from inside the destroying event.
    void DestroyNow(Destroy destroy)
    {
        destroyed = true;
        eventsAtDestruction = sink.total;
        IDispatch* held = control;
        held->AddRef();
        EndControl(destroy, held, container, control);
        held->Release();
    }

    void ReleaseOurs()
    {
        IDispatch* ours = control;
        control = nullptr;
        ours->Release();
    }

    TestContainer container{true};
    RecordingSink sink{kEventIid};
    IDispatch* control = nullptr;
    HWND hwnd = nullptr;
    bool destroyed = false;
    int eventsAtDestruction = 0;
    LONG objectsBefore = 0;
};

TEST_P(DestroyFromEvent, TouchesNothingOfTheDeadControlAndLeavesNothingBehind)
{
    const EventCase& c = std::get<0>(GetParam());
    const Destroy destroy = std::get<1>(GetParam());
    control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    hwnd = ControlOf(control)->Window();
    ASSERT_TRUE(IsWindow(hwnd));
    const bool game = c.ini != nullptr;
    if (game) {
        ASSERT_TRUE(NameProductAndInstallGame(control, c.ini));
        VARIANT r;
        if (c.reach != Reach::RunGame) {
            ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"")}, &r), S_OK);
        }
    } else {
        VARIANT r;
        std::wstring name(product.begin(), product.end());
        ASSERT_EQ(CallByName(control, L"SetProduct", {Text(name.c_str()), Uint(5), Uint(1), Uint(1)}, &r),
                  S_OK);
        ASSERT_EQ(V_BOOL(&r), VARIANT_TRUE);
        FillFileSystem();
    }
    sink.onEvent = [&](DISPID dispid) {
        if (dispid == c.event && !destroyed)
            DestroyNow(destroy);
    };

    VARIANT r;
    switch (c.reach) {
    case Reach::Tick:
        break;
    case Reach::RunGame:
        // The control's page hears true whatever the game said.
        EXPECT_EQ(CallByName(control, L"RunGame", {Text(L"")}, &r), S_OK);
        EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
        break;
    case Reach::WindowMessage:
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        break;
    case Reach::StopGame:
        EXPECT_EQ(CallByName(control, L"StopGame", {}, &r), S_OK);
        break;
    }
    // A few more ticks (the window's timer has a period of 0 ms) after the
    // event, or until it came.
    EXPECT_TRUE(PumpUntil([&] { return destroyed; })) << "the event never came";
    PumpUntil([] { return false; }, 100);

    ASSERT_TRUE(destroyed);
    EXPECT_EQ(sink.total, eventsAtDestruction) << "an event after the control's end";
    EXPECT_EQ(sink.last, c.event);
    if (control) {
        // What is left of it is not initialised until a script call finds its
        // window; the page lets it go now.
        EXPECT_FALSE(ControlOf(control)->IsInitialized());
        container.Unsite();
        ReleaseOurs();
    }
    EXPECT_EQ(comcontrol::ComModule::ObjectCount(), objectsBefore);
    EXPECT_EQ(sink.References(), 1);
    EXPECT_FALSE(MessageHook::IsInstalled());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(files.released);
    if (game) {
        EXPECT_EQ(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
        int exits = 0;
        for (const std::string& line : GameHostTest::SampleLog(folder))
            exits += line == "Exit";
        EXPECT_EQ(exits, 1);
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<EventCase, Destroy>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + NameOf(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Events, DestroyFromEvent,
                         ::testing::Combine(::testing::ValuesIn(kEventCases),
                                            ::testing::Values(Destroy::ReleaseLast, Destroy::CloseWindow,
                                                              Destroy::RemoveSite, Destroy::DestroyMessage,
                                                              Destroy::RemoveElement)),
                         CaseName);

// Two sinks: the first one's handler disconnects the second, which then
// hears nothing of that event; or it lets the control go, and the second
// hears nothing either.
TEST_F(ControlTest, SinkThatDisconnectsAnotherOrLetsTheControlGoStopsTheRestOfTheFiring)
{
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "lets the control go" : "disconnects the other");
        TestContainer container(true);
        RecordingSink first(kEventIid), second(kEventIid);
        IDispatch* control = CreateSited(container, first);
        ASSERT_NE(control, nullptr);
        IConnectionPointContainer* points = nullptr;
        control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
        IConnectionPoint* point = nullptr;
        ASSERT_EQ(points->FindConnectionPoint(kEventIid, &point), S_OK);
        points->Release();
        DWORD secondCookie = 0;
        ASSERT_EQ(point->Advise(&second, &secondCookie), S_OK);
        bool acted = false;
        first.onEvent = [&](DISPID) {
            if (acted)
                return;
            acted = true;
            if (release) {
                point->Release();
                point = nullptr;
                container.Unsite();
                IDispatch* last = control;
                control = nullptr;
                last->Release();
            } else {
                point->Unadvise(secondCookie);
            }
        };
        // A script call that initialises the control again fires OnInit.
        HWND hwnd = ControlOf(control)->Window();
        SendMessageW(hwnd, WM_DESTROY, 0, 0);
        VARIANT r;
        EXPECT_EQ(CallByName(control, L"IsPassAllKey", {}, &r), S_OK);
        EXPECT_EQ(first.calls[1], 2);
        EXPECT_EQ(second.calls[1], 0);
        if (point)
            point->Release();
        if (control) {
            container.Unsite();
            control->Release();
        }
        EXPECT_EQ(second.References(), 1);
        EXPECT_EQ(first.References(), 1);
    }
}

} // namespace
