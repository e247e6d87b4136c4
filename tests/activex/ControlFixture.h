// The fixtures of the tests that site the control in process: a control
// created with a recording sink advised before siting, and the same with a
// scripted file system and the sample game; and the message pumping and
// keyboard state the tests share.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "ActivexTestSupport.h"
#include "CkvtplayerCtrl.h"
#include "ComModule.h"
#include "DispatchCalls.h"
#include "GameHostTestSupport.h"
#include "KvtplayerIds.h"
#include "PluginLog.h"
#include "ScriptedFileSystem.h"
#include "TestContainer.h"

namespace activex_test {

using namespace kvtplayer;

// The test library's module serves the in-process control its resources and
// type library, as the real library's own module does.
inline HMODULE ControlModule()
{
    static HMODULE module = LoadLibraryW(TestControlLibraryPath().c_str());
    return module;
}

// Holds a created control and its container.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OleInitialize(nullptr);
        ASSERT_NE(ControlModule(), nullptr);
        comcontrol::ComModule::SetInstance(ControlModule());
    }
    void TearDown() override { OleUninitialize(); }

    // Creates a control with a recording sink advised before siting.
    IDispatch* CreateSited(TestContainer& container, RecordingSink& sink)
    {
        IDispatch* control = nullptr;
        EXPECT_EQ(CkvtplayerCtrl::Create(IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
        if (!control)
            return nullptr;
        IConnectionPointContainer* points = nullptr;
        control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(points->FindConnectionPoint(kEventIid, &point), S_OK);
        EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
        point->Release();
        points->Release();
        EXPECT_TRUE(container.Site(control));
        return control;
    }

    DWORD cookie = 0;
};

class ControlGameTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        GameHostTest::UsePrivateLogFolder();
        // The test holds the shared log open throughout: once a closed control
        // let go of it, the next line would start the file afresh.
        PluginLog::AddUser();
        files.Install();
        product = GameHostTest::UniqueProduct("ax");
    }
    void TearDown() override
    {
        PluginLog::ReleaseUser();
        GameHostTest::ScriptedFileSystem::Uninstall();
        if (!folder.empty())
            GameHostTest::RemoveFolder(folder);
        ControlTest::TearDown();
    }

    // Names the product through the page interface and installs the sample
    // game in the product's data folder.
    bool NameProductAndInstallGame(IDispatch* control, const std::string& ini)
    {
        VARIANT r;
        std::wstring name(product.begin(), product.end());
        if (CallByName(control, L"SetProduct",
                       {Text(name.c_str()), Uint(5), Uint(524288000), Uint(104857600)}, &r) != S_OK ||
            V_BOOL(&r) != VARIANT_TRUE)
            return false;
        CkvtplayerCtrl* ctrl = static_cast<CkvtplayerCtrl*>(static_cast<comcontrol::OleControl*>(control));
        folder = ctrl->Loader().GetDataFolder();
        return !folder.empty() && GameHostTest::InstallSampleGame(folder, "game", ini);
    }

    // Pumps messages until the sample game logged line, at most 5 s.
    bool WaitForGameLog(const std::string& line)
    {
        DWORD until = GetTickCount() + 5000;
        while (GetTickCount() < until) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (GameHostTest::SampleLogHas(folder, line))
                return true;
            Sleep(1);
        }
        return false;
    }

    // Pumps messages until the sink heard event number, at most 5 s.
    bool WaitForEvent(RecordingSink& sink, DISPID number)
    {
        DWORD until = GetTickCount() + 5000;
        while (sink.calls[number] == 0 && GetTickCount() < until) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(1);
        }
        return sink.calls[number] != 0;
    }

    GameHostTest::ScriptedFileSystem files;
    std::string product;
    std::string folder;
};

// Dispatches the thread's messages until done answers true, at most
// timeoutMs; done's last answer.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000)
{
    // A control's timer (period 0 ms) may keep the queue from running
    // empty: done and the time are looked at after each message.
    DWORD until = GetTickCount() + timeoutMs;
    for (;;) {
        MSG msg;
        bool dispatched = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
        if (dispatched) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (static_cast<LONG>(GetTickCount() - until) >= 0)
            return done();
        if (!dispatched)
            Sleep(1);
    }
}

// The control behind an interface pointer the factory gave.
inline CkvtplayerCtrl* ControlOf(IDispatch* control)
{
    return static_cast<CkvtplayerCtrl*>(static_cast<comcontrol::OleControl*>(control));
}

// The ways a page, or its browser, ends a control it embeds.
enum class Destroy { ReleaseLast, CloseWindow, RemoveSite, DestroyMessage, RemoveElement, Count };

inline const char* NameOf(Destroy way)
{
    static const char* const kNames[] = {"ReleaseLast", "CloseWindow", "RemoveSite", "DestroyMessage",
                                         "RemoveElement"};
    return kNames[static_cast<int>(way)];
}

// How a parameter of the ends reads in a failure.
inline void PrintTo(Destroy way, std::ostream* out) { *out << NameOf(way); }

// Ends control (which the caller holds a reference on) in the given way, as
// the page that embeds it in container would; mine is the page's own
// reference, which the ways that let the control go release and clear.
inline void EndControl(Destroy way, IDispatch* control, TestContainer& container, IDispatch*& mine)
{
    IOleWindow* oleWindow = nullptr;
    HWND window = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow)))) {
        oleWindow->GetWindow(&window);
        oleWindow->Release();
    }
    IDispatch* released = nullptr;
    switch (way) {
    case Destroy::ReleaseLast:
        container.Forget();
        std::swap(released, mine);
        break;
    case Destroy::CloseWindow:
        if (window)
            SendMessageW(window, WM_CLOSE, 0, 0);
        break;
    case Destroy::RemoveSite: {
        IOleObject* object = nullptr;
        control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
        object->SetClientSite(nullptr);
        object->Release();
        break;
    }
    case Destroy::DestroyMessage:
        if (window)
            SendMessageW(window, WM_DESTROY, 0, 0);
        break;
    default:
        container.Unsite();
        std::swap(released, mine);
        break;
    }
    if (released)
        released->Release();
}

// Keeps the thread's keyboard state for one test and restores it.
class KeyboardState {
public:
    KeyboardState() { GetKeyboardState(saved); }
    ~KeyboardState() { SetKeyboardState(saved); }
    void Press(int key, bool down)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[key] = down ? 0x80 : 0;
        SetKeyboardState(state);
    }

private:
    BYTE saved[256];
};

// Posts a message to window and takes it off the queue again, as the
// browser's loop would: what it would then dispatch (message 0 when the hook
// took it for the game).
inline MSG PostAndTake(HWND window, UINT message, WPARAM wParam, LPARAM lParam = 0)
{
    MSG msg = {};
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
    }
    EXPECT_TRUE(PostMessageW(window, message, wParam, lParam));
    msg = {};
    EXPECT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    return msg;
}

} // namespace activex_test
