// The page removes the control while the game's own code runs: inside a
// game event the game raises from its own window procedure, outside any call
// of the control's, or inside a loop of the game's own (a loading window, a
// message box, a dialog) that dispatches the thread's timers and messages,
// the page's timer among them, whether or not the game raised anything
// first. The game is exited and freed only once its code has returned, and
// the control library stays mapped until then, also when the container frees
// it without asking (the apartment's uninitialisation frees its libraries
// so). Each case loads the library as a browser does and ends with it
// unmapped. A page thread that ends while its game waits leaves the game
// loaded for good, never exited on another thread. This program runs in a
// Wine prefix of its own, so that it reads the plug-in log of its own visits,
// and under Wine's heap checking (see CMakeLists.txt).
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "DispatchCalls.h"
#include "GameHostTestSupport.h"
#include "KvtplayerIds.h"
#include "PageFixture.h"
#include "PluginVisit.h"
#include "TestContainer.h"

using namespace activex_test;

namespace {

enum class Unload {
    // The container asks DllCanUnloadNow, and frees the library once it may.
    WhenAllowed,
    // The container frees the library without asking right after the
    // handler's message, while the game waits.
    WithoutAsking,
    // The same from inside the game's own loop.
    WithoutAskingInsideTheGame,
};

// The event at which the page removes the control for a case that removes
// it on a timer of the page's instead, 100 ms after the game started.
const DISPID kOnPageTimer = 0;
const DISPID kOnRunGameSuccess = 11;
const DISPID kOnGameEvent = 14;
const DISPID kOnGameExit = 15;

struct OwnEventCase {
    const char* name;
    // The sample game's settings.
    const char* settings;
    Unload unload;
    // The event at which the page removes the control.
    DISPID removeOn;
    // An event inside which the page runs a loop of its own for a while
    // (none when 0).
    DISPID nestOn;
    // The end of the game's log but for the window messages and activations
    // the control hands it (as many as the thread's loops dispatch): its own
    // code returns, then the game is exited and unloaded.
    std::vector<std::string> lastLines;
    // Whether the game's code is on the stack as the page removes the
    // control, so that the game waits for it; otherwise it goes at once.
    bool waits = true;
};

const std::vector<std::string> kReturns = {"OwnWindow fire", "Callback fire", "OwnWindow returned",
                                           "Exit", "Unload"};
const std::vector<std::string> kPumps = {"OwnWindow fire",   "Callback fire",
                                         "OwnWindow pump",   "OwnWindow pumped",
                                         "OwnWindow returned", "Exit",
                                         "Unload"};
const std::vector<std::string> kFiresAgain = {
    "OwnWindow fire",   "Callback fire",      "OwnWindow pump", "OwnWindow pump fire",
    "Callback fire",    "OwnWindow pumped",   "OwnWindow returned", "Exit",
    "Unload"};
// The game's loop dispatches the control's timer, whose call into the game
// raises the game's exit, at which the page removes the control: the host's
// call into the game returns inside the game's own code.
const std::vector<std::string> kExitsInCallOfTheHost = {
    "OwnWindow fire", "Callback fire",    "OwnWindow pump", "Callback exit",
    "OwnWindow pumped", "OwnWindow returned", "Exit",       "Unload"};
const std::vector<std::string> kPumpsWithNoEvent = {"OwnWindow pump", "OwnWindow pumped",
                                                    "OwnWindow returned", "Exit", "Unload"};
const std::vector<std::string> kExitsInItsLoopWithNoEvent = {
    "OwnWindow pump", "Callback exit", "OwnWindow pumped", "OwnWindow returned", "Exit",
    "Unload"};
const std::vector<std::string> kShowsAMessageBox = {"OwnWindow message box",
                                                    "OwnWindow message box closed",
                                                    "OwnWindow returned", "Exit", "Unload"};

const char kFire[] = "ownwindow_fire=Own|w\n";
const char kPump[] = "ownwindow_fire=Own|w\nownwindow_pump_ms=300\n";
const char kPumpAndFire[] = "ownwindow_fire=Own|w\nownwindow_pump_ms=300\n"
                            "ownwindow_pump_fire=Again|w\n";
// The game raises its event from a function of its own with a large frame (a
// text buffer), and pumps from the procedure that called it: its loop
// dispatches messages from above the callback's frame, yet inside the game.
const char kLargeFrameAndPump[] = "ownwindow_fire=Own|w\nownwindow_fire_frame=16384\n"
                                  "ownwindow_pump_ms=300\n";
const char kPumpAndExit[] = "ownwindow_fire=Own|w\nownwindow_pump_ms=300\nactivate_exit=Code\n";
// The game first pumps the thread's messages inside its Init, as a game with
// a loading window does, then raises its event from frames of several sizes
// and pumps.
const char kInitPumpAnd1KbFrame[] = "init_pump_ms=100\nownwindow_fire=Own|w\n"
                                    "ownwindow_fire_frame=1024\nownwindow_pump_ms=300\n";
const char kInitPumpAnd4KbFrame[] = "init_pump_ms=100\nownwindow_fire=Own|w\n"
                                    "ownwindow_fire_frame=4096\nownwindow_pump_ms=300\n";
const char kInitPumpAnd16KbFrame[] = "init_pump_ms=100\nownwindow_fire=Own|w\n"
                                     "ownwindow_fire_frame=16384\nownwindow_pump_ms=300\n";
// The game's message comes once the page's loop inside "OnRunGameSuccess"
// has ended, from the container's own loop.
const char kLargeFrameLater[] = "ownwindow_fire=Own|w\nownwindow_fire_frame=16384\n"
                                "ownwindow_pump_ms=300\nownwindow_after_ms=100\n";
// The game's own loop runs with no event before it: it raised nothing the
// host could mark.
const char kPumpWithNoEvent[] = "ownwindow_pump_ms=400\n";
const char kPumpAndExitWithNoEvent[] = "ownwindow_pump_ms=300\nactivate_exit=Code\n";
const char kMessageBox[] = "ownwindow_messagebox_ms=400\n";
// A hook of the game's on the thread runs on every message the container's
// loop takes; the game raised nothing.
const char kGetMessageHook[] = "hook=getmessage\nwork_depth=40\n";
const std::vector<std::string> kExits = {"Exit", "Unload"};

const OwnEventCase kOwnEventCases[] = {
    {"ReturnsAtOnce", kFire, Unload::WhenAllowed, kOnGameEvent, 0, kReturns},
    {"PumpsBeforeItReturns", kPump, Unload::WhenAllowed, kOnGameEvent, 0, kPumps},
    {"RaisesASecondEventFromItsPump", kPumpAndFire, Unload::WhenAllowed, kOnGameEvent, 0,
     kFiresAgain},
    {"IsRemovedInsideItsPumpInACallOfTheHost", kPumpAndExit, Unload::WhenAllowed, kOnGameExit, 0,
     kExitsInCallOfTheHost},
    {"RaisesItFromALargeFrameAndPumps", kLargeFrameAndPump, Unload::WhenAllowed, kOnGameEvent, 0,
     kPumps},
    {"PumpsInItsInitThenRaisesItFromA1KbFrameAndPumps", kInitPumpAnd1KbFrame, Unload::WhenAllowed,
     kOnGameEvent, 0, kPumps},
    {"PumpsInItsInitThenRaisesItFromA4KbFrameAndPumps", kInitPumpAnd4KbFrame, Unload::WhenAllowed,
     kOnGameEvent, 0, kPumps},
    {"PumpsInItsInitThenRaisesItFromA16KbFrameAndPumps", kInitPumpAnd16KbFrame,
     Unload::WhenAllowed, kOnGameEvent, 0, kPumps},
    {"RaisesItFromALargeFrameAfterANestedLoopOfThePageEnded", kLargeFrameLater,
     Unload::WhenAllowed, kOnGameEvent, kOnRunGameSuccess, kPumps},
    {"RunsItsOwnLoopWithNoEventWhileThePageLeavesOnATimer", kPumpWithNoEvent, Unload::WhenAllowed,
     kOnPageTimer, 0, kPumpsWithNoEvent},
    {"RunsItsOwnLoopWithNoEventAndRaisesItsExitFromActivate", kPumpAndExitWithNoEvent,
     Unload::WhenAllowed, kOnGameExit, 0, kExitsInItsLoopWithNoEvent},
    {"ShowsAMessageBoxWhileThePageNavigatesAway", kMessageBox, Unload::WhenAllowed, kOnPageTimer,
     0, kShowsAMessageBox},
    {"ReturnsAtOnceFreedWithoutAsking", kFire, Unload::WithoutAsking, kOnGameEvent, 0, kReturns},
    {"PumpsFreedWithoutAsking", kPump, Unload::WithoutAsking, kOnGameEvent, 0, kPumps},
    {"PumpsFreedWithoutAskingInsideItsLoop", kPumpAndFire, Unload::WithoutAskingInsideTheGame,
     kOnGameEvent, 0, kFiresAgain},
    {"ShowsAMessageBoxFreedWithoutAskingInsideItsLoop", kMessageBox,
     Unload::WithoutAskingInsideTheGame, kOnPageTimer, 0, kShowsAMessageBox},
    // Run in a process of its own (see CMakeLists.txt).
    {"HasAGetMessageHookWhileThePageNavigatesAway", kGetMessageHook, Unload::WhenAllowed,
     kOnPageTimer, 0, kExits, false},
};

const UINT kFreeMessage = WM_APP + 9;

// A window of the container's own whose message frees the library, from
// whichever loop dispatches it.
class Freer {
public:
    explicit Freer(HMODULE module) : module(module)
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &Freer::Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OwnGameEventFreer";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, L"OwnGameEventFreer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), this);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Freer()
    {
        if (window)
            DestroyWindow(window);
    }

    void FreeLater() { PostMessageW(window, kFreeMessage, 0, 0); }
    void FreeNow()
    {
        if (!freed)
            FreeLibrary(module);
        freed = true;
    }
    bool Freed() const { return freed; }
    // Whether the game was still loaded when the library was freed.
    bool gameLoadedAtFree = false;
    std::string gamePath;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != kFreeMessage)
            return DefWindowProcW(window, message, wParam, lParam);
        Freer* self = reinterpret_cast<Freer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) {
            self->gameLoadedAtFree = GetModuleHandleA(self->gamePath.c_str()) != nullptr;
            self->FreeNow();
        }
        return 0;
    }

    HMODULE module;
    HWND window = nullptr;
    bool freed = false;
};

// A timer of the page's own, whose action runs once from whichever loop
// dispatches it (a game's too).
class PageTimer {
public:
    PageTimer(UINT milliseconds, std::function<void()> action) : action(std::move(action))
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &PageTimer::Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OwnGameEventPageTimer";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, L"OwnGameEventPageTimer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetTimer(window, 1, milliseconds, nullptr);
    }
    ~PageTimer()
    {
        if (window)
            DestroyWindow(window);
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_TIMER)
            return DefWindowProcW(window, message, wParam, lParam);
        KillTimer(window, 1);
        PageTimer* self = reinterpret_cast<PageTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->action)
            self->action();
        return 0;
    }

    std::function<void()> action;
    HWND window = nullptr;
};

// Pumps the thread's messages for a while: a loop of the page's own.
void NestedLoop(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
}

class OwnGameEvent : public ::testing::TestWithParam<OwnEventCase> {
protected:
    void SetUp() override { OleInitialize(nullptr); }
    void TearDown() override { OleUninitialize(); }
};

TEST_P(OwnGameEvent, TheGameGoesOnceItsCodeReturnedAndThenTheLibrary)
{
    const OwnEventCase& param = GetParam();
    const std::string product = GameHostTest::UniqueProduct("axownevent");
    const std::string folder = GameHostTest::ProductFolder(product);
    CreateDirectoryA((GameHostTest::LocalAppData() + "dorvgame").c_str(), nullptr);
    GameHostTest::RemoveFolder(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", param.settings));
    const std::wstring path = TestControlLibraryPath();
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    Freer freer(module);
    freer.gamePath = folder + "game.dll";
    {
        ControlLibrary entries(module);
        ASSERT_TRUE(entries.HasEntryPoints());
        TestContainer container(true);
        RecordingSink sink(kvtplayer::kEventIid);
        IDispatch* control = entries.CreateControl();
        ASSERT_NE(control, nullptr);
        IConnectionPointContainer* points = nullptr;
        ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(&points)),
                  S_OK);
        IConnectionPoint* point = nullptr;
        ASSERT_EQ(points->FindConnectionPoint(kvtplayer::kEventIid, &point), S_OK);
        points->Release();
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
        point->Release();
        ASSERT_TRUE(container.Site(control));
        VARIANT result;
        VariantInit(&result);
        const std::wstring name(product.begin(), product.end());
        ASSERT_EQ(CallByName(control, L"SetProduct",
                             {Text(name.c_str()), Uint(5), Uint(524288000), Uint(104857600)},
                             &result),
                  S_OK);
        VariantClear(&result);
        bool removed = false;
        bool nested = false;
        auto remove = [&] {
            if (removed)
                return;
            removed = true;
            container.Unsite();
            control->Release();
            if (param.unload == Unload::WithoutAskingInsideTheGame)
                freer.FreeLater();
        };
        sink.onEvent = [&](DISPID event) {
            if (event == param.nestOn && !nested) {
                nested = true;
                NestedLoop(30);
            }
            if (event == param.removeOn)
                remove();
        };
        ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"x")}, &result), S_OK);
        VariantClear(&result);
        std::unique_ptr<PageTimer> pageTimer;
        if (param.removeOn == kOnPageTimer)
            pageTimer.reset(new PageTimer(100, remove));
        // Stops right after the message whose handling removed the control.
        ASSERT_TRUE(PumpUntil([&] { return removed; })) << "the page never removed the control";
        if (param.nestOn != 0) {
            EXPECT_TRUE(nested);
        }
        EXPECT_EQ(sink.References(), 1);
        if (param.unload == Unload::WithoutAskingInsideTheGame) {
            EXPECT_TRUE(freer.Freed()) << "the game's loop did not dispatch the container's message";
            EXPECT_TRUE(freer.gameLoadedAtFree);
        } else if (param.unload == Unload::WithoutAsking) {
            EXPECT_NE(GetModuleHandleA(freer.gamePath.c_str()), nullptr)
                << "the game should still wait for the loop";
            freer.FreeNow();
        } else {
            EXPECT_EQ(entries.canUnloadNow(), param.waits ? S_FALSE : S_OK)
                << (param.waits ? "the game still holds the library's callbacks"
                                : "nothing of the game was on the stack");
            EXPECT_TRUE(entries.CanUnloadWithin(5000));
            freer.FreeNow();
        }
    }
    // Freed by the container, the library stays while the game waits, and
    // goes once the game is finished.
    EXPECT_TRUE(PumpUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; }))
        << "the control library stays loaded";
    EXPECT_EQ(GetModuleHandleA(freer.gamePath.c_str()), nullptr);
    std::vector<std::string> log;
    for (const std::string& line : GameHostTest::SampleLog(folder)) {
        if (line.rfind("WindowProc ", 0) != 0 && line.rfind("Activate ", 0) != 0)
            log.push_back(line);
    }
    const size_t count = std::min(log.size(), param.lastLines.size());
    EXPECT_EQ(param.lastLines, std::vector<std::string>(log.end() - count, log.end()));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), std::string("Exit")));
    std::string missing;
    const std::vector<std::string> waited = {"Begin Run game.", "Run game success.",
                                             "Begin exit game loader.", "Stop game.",
                                             "Exit game loader success.", "Unload game dll."};
    const std::vector<std::string> atOnce = {"Begin Run game.", "Run game success.",
                                             "Begin exit game loader.", "Stop game.",
                                             "Unload game dll.", "Exit game loader success."};
    EXPECT_TRUE(PluginVisit::HoldsInOrder(PluginVisit::LogMessages(), param.waits ? waited : atOnce,
                                          &missing))
        << missing;
    EXPECT_TRUE(PluginVisit::IsClosed(PluginVisit::LogPath()));
    GameHostTest::RemoveFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(Games, OwnGameEvent, ::testing::ValuesIn(kOwnEventCases),
                         [](const ::testing::TestParamInfo<OwnEventCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// What the page's thread leaves behind when it ends, without pumping again.
struct EndingThreadCase {
    const char* name;
    // Whether the page removes the control inside the game's own event (the
    // game then waits for the thread's loop), or only runs the game.
    bool removeInsideTheEvent;
};

const EndingThreadCase kEndingThreadCases[] = {
    {"AfterRunningAGame", false},
    {"WhileAGameWaits", true},
};

struct EndingPage {
    HMODULE module;
    std::wstring product;
    bool remove;
    bool ran = false;
    bool removed = false;
};

// The page's thread: it sites a control, runs the game (and removes the
// control inside the game's event) and ends.
DWORD WINAPI RunPageAndEnd(void* parameter)
{
    EndingPage& page = *static_cast<EndingPage*>(parameter);
    OleInitialize(nullptr);
    {
        ControlLibrary entries(page.module);
        TestContainer container(true);
        RecordingSink sink(kvtplayer::kEventIid);
        IDispatch* control = entries.CreateControl();
        IConnectionPointContainer* points = nullptr;
        IConnectionPoint* point = nullptr;
        DWORD cookie = 0;
        if (control && control->QueryInterface(IID_IConnectionPointContainer,
                                               reinterpret_cast<void**>(&points)) == S_OK) {
            if (points->FindConnectionPoint(kvtplayer::kEventIid, &point) == S_OK) {
                point->Advise(&sink, &cookie);
                point->Release();
            }
            points->Release();
        }
        if (control && container.Site(control)) {
            VARIANT result;
            VariantInit(&result);
            CallByName(control, L"SetProduct",
                       {Text(page.product.c_str()), Uint(5), Uint(524288000), Uint(104857600)},
                       &result);
            VariantClear(&result);
            page.ran = CallByName(control, L"RunGame", {Text(L"x")}, &result) == S_OK &&
                       V_VT(&result) == VT_BOOL && V_BOOL(&result) == VARIANT_TRUE;
            VariantClear(&result);
        }
        if (page.remove && page.ran) {
            sink.onEvent = [&](DISPID event) {
                if (event != kOnGameEvent || page.removed)
                    return;
                page.removed = true;
                container.Unsite();
                control->Release();
                control = nullptr;
            };
            // Stops right after the message whose handling removed the control.
            PumpUntil([&] { return page.removed; });
        }
        if (control) {
            container.Unsite();
            control->Release();
        }
    }
    OleUninitialize();
    return 0;
}

class OwnGameEventOnEndingThread : public ::testing::TestWithParam<EndingThreadCase> {};

// A page on a thread of its own runs a game and the thread ends right after,
// its messages never pumped again: whatever the library keeps for that
// thread goes with it. A game that was finished on the thread lets the
// library go once the container frees it; a game that still waited for the
// thread's loop cannot be exited any more on its own thread, and no other
// thread may: it stays loaded for good, never exited, with the library, and
// the plug-in log says so.
TEST_P(OwnGameEventOnEndingThread, NoGameIsExitedAfterItsThreadEnded)
{
    const EndingThreadCase& param = GetParam();
    const std::string product = GameHostTest::UniqueProduct("axownend");
    const std::string folder = GameHostTest::ProductFolder(product);
    CreateDirectoryA((GameHostTest::LocalAppData() + "dorvgame").c_str(), nullptr);
    GameHostTest::RemoveFolder(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(GameHostTest::InstallSampleGame(
        folder, "game", param.removeInsideTheEvent ? "ownwindow_fire=Own|w\n" : ""));
    const std::wstring path = TestControlLibraryPath();
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    EndingPage page{module, std::wstring(product.begin(), product.end()),
                    param.removeInsideTheEvent};
    HANDLE thread = CreateThread(nullptr, 0, &RunPageAndEnd, &page, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(page.ran);
    EXPECT_EQ(page.removed, param.removeInsideTheEvent);
    std::vector<std::string> log;
    const auto readGameLog = [&] {
        log.clear();
        for (const std::string& line : GameHostTest::SampleLog(folder)) {
            if (line.rfind("WindowProc ", 0) != 0 && line.rfind("Activate ", 0) != 0)
                log.push_back(line);
        }
    };
    if (!param.removeInsideTheEvent) {
        FreeLibrary(module);
        EXPECT_TRUE(PumpUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; }))
            << "the control library stays loaded";
        EXPECT_EQ(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
        readGameLog();
        const std::vector<std::string> end = {"Exit", "Unload"};
        EXPECT_EQ(end, std::vector<std::string>(log.end() - std::min(log.size(), end.size()),
                                                log.end()));
        GameHostTest::RemoveFolder(folder);
        return;
    }
    const std::string kept = "Keep game dll loaded: its thread ended before the game could exit.";
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<std::string> lines = PluginVisit::LogMessages();
        return !lines.empty() && lines.back() == kept;
    })) << "the plug-in log does not say what became of the game";
    EXPECT_TRUE(PluginVisit::IsClosed(PluginVisit::LogPath()));
    ControlLibrary entries(module);
    EXPECT_EQ(entries.canUnloadNow(), S_FALSE) << "the kept game holds the library's callbacks";
    FreeLibrary(module);
    // Still there a while later: nothing finishes the game on another thread.
    PumpUntil([] { return false; }, 500);
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
    EXPECT_NE(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
    readGameLog();
    EXPECT_EQ(0, std::count(log.begin(), log.end(), std::string("Exit")));
    const std::vector<std::string> end = {"OwnWindow fire", "Callback fire", "OwnWindow returned"};
    EXPECT_EQ(end,
              std::vector<std::string>(log.end() - std::min(log.size(), end.size()), log.end()));
}

INSTANTIATE_TEST_SUITE_P(Pages, OwnGameEventOnEndingThread, ::testing::ValuesIn(kEndingThreadCases),
                         [](const ::testing::TestParamInfo<EndingThreadCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
