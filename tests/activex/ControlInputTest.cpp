// The control's own keyboard hook and its activation by a click: keys
// posted to the browser thread's queue while the control is UI-active, a
// click after UI deactivation, and two controls on two threads of one
// process, each with the hook of its own thread.
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ControlFixture.h"
#include "MessageHook.h"

using namespace activex_test;
using namespace kvtplayer;

namespace {

HWND WindowOf(IDispatch* control) { return ControlOf(control)->Window(); }

bool Intercepted(HWND window, UINT message, WPARAM key)
{
    return PostAndTake(window, message, key).message == 0;
}

// The container's UI deactivation of the control (in place it stays).
void UIDeactivate(IDispatch* control)
{
    IOleInPlaceObject* inPlace = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)), S_OK);
    EXPECT_EQ(inPlace->UIDeactivate(), S_OK);
    inPlace->Release();
}

// A click into window as the browser's loop would take it off the queue and
// dispatch it (the hook may take it for the control on the way).
void Click(HWND window)
{
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PumpUntil([] { return false; }, 50);
}

} // namespace

TEST_F(ControlTest, OwnHookInterceptsFunctionAndModifiedKeysAndPassesPlainOnes)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ControlOf(control)->IsUIActive());
    ASSERT_EQ(CkvtplayerCtrl::ActiveControl(), ControlOf(control));
    HWND hwnd = WindowOf(control);
    KeyboardState keyboard;
    struct Case {
        const char* name;
        WPARAM key;
        bool shift;
        bool intercepted;
    };
    const Case defaults[] = {
        {"F5", VK_F5, false, true},
        {"A", 'A', false, false},
        {"Shift+A", 'A', true, true},
        {"F11", VK_F11, false, false},
    };
    for (const Case& c : defaults) {
        keyboard.Press(VK_SHIFT, c.shift);
        EXPECT_EQ(Intercepted(hwnd, WM_KEYDOWN, c.key), c.intercepted) << c.name;
    }
    VARIANT r;
    ASSERT_EQ(CallByName(control, L"AddPassKey", {Uint('A'), Bool(false), Bool(false), Bool(true)}, &r),
              S_OK);
    keyboard.Press(VK_SHIFT, true);
    EXPECT_FALSE(Intercepted(hwnd, WM_KEYDOWN, 'A')) << "Shift+A once it is a pass key";
    EXPECT_TRUE(Intercepted(hwnd, WM_KEYDOWN, 'B')) << "Shift+B still";
    keyboard.Press(VK_SHIFT, false);
    // Keys are the control's wherever they are aimed while it is active.
    EXPECT_TRUE(Intercepted(container.Window(), WM_KEYDOWN, VK_F5));
    container.Unsite();
    EXPECT_FALSE(Intercepted(container.Window(), WM_KEYDOWN, VK_F5)) << "no control, no hook";
    control->Release();
}

// After the container UI-deactivated it, a click into the control asks the
// container for UI activation again: the container gets the control as its
// active object, the hook acts for it and the container offers it Backspace.
// The click reaches the control through its window procedure when another
// control is the hook's, and through the hook when it is this one.
TEST_F(ControlTest, ClickIntoTheControlAfterUiDeactivationUiActivatesItAgain)
{
    for (bool otherControlActive : {false, true}) {
        SCOPED_TRACE(otherControlActive ? "another control last activated" : "the hook acts for it");
        TestContainer container(true), otherContainer(true);
        RecordingSink sink(kEventIid), otherSink(kEventIid);
        IDispatch* control = CreateSited(container, sink);
        ASSERT_NE(control, nullptr);
        IDispatch* other = otherControlActive ? CreateSited(otherContainer, otherSink) : nullptr;
        UIDeactivate(control);
        EXPECT_FALSE(ControlOf(control)->IsUIActive());
        EXPECT_EQ(container.activeObject, nullptr);
        EXPECT_EQ(CkvtplayerCtrl::ActiveControl() == ControlOf(control), !otherControlActive);
        const int activations = container.uiActivations;

        Click(WindowOf(control));

        EXPECT_TRUE(ControlOf(control)->IsUIActive());
        EXPECT_EQ(container.uiActivations, activations + 1);
        EXPECT_EQ(CkvtplayerCtrl::ActiveControl(), ControlOf(control));
        ASSERT_NE(container.activeObject, nullptr);
        MSG back = {WindowOf(control), WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
        EXPECT_EQ(container.activeObject->TranslateAccelerator(&back), S_OK);
        // A click into a control that is UI-active asks for nothing.
        Click(WindowOf(control));
        EXPECT_EQ(container.uiActivations, activations + 1);
        container.Unsite();
        control->Release();
        if (other) {
            otherContainer.Unsite();
            other->Release();
        }
    }
}

namespace {

// A thread with a single-threaded apartment and a message loop, on which a
// test runs steps one at a time, as a browser runs each tab's page.
class ApartmentThread {
public:
    ApartmentThread()
    {
        ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, &ApartmentThread::Main, this, 0, &threadId);
        WaitForSingleObject(ready, 10000);
    }
    ~ApartmentThread()
    {
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        CloseHandle(ready);
        CloseHandle(done);
    }
    // Runs step on the thread, between two of its messages, and waits for it.
    void Run(const std::function<void()>& step)
    {
        PostThreadMessageW(threadId, kRunStep, 0, reinterpret_cast<LPARAM>(&step));
        WaitForSingleObject(done, 30000);
    }

private:
    static const UINT kRunStep = WM_APP + 17;

    static DWORD WINAPI Main(void* argument)
    {
        ApartmentThread* self = static_cast<ApartmentThread*>(argument);
        OleInitialize(nullptr);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists now
        SetEvent(self->ready);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.hwnd == nullptr && msg.message == kRunStep) {
                (*reinterpret_cast<const std::function<void()>*>(msg.lParam))();
                SetEvent(self->done);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        OleUninitialize();
        return 0;
    }

    HANDLE ready = nullptr;
    HANDLE done = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
};

// One page on its own thread: a container, the control and the sample game.
struct ThreadPage {
    TestContainer* container = nullptr;
    RecordingSink* sink = nullptr;
    IDispatch* control = nullptr;
    std::string folder;
};

} // namespace

TEST_F(ControlGameTest, TwoControlsOnTwoThreadsEachHaveTheirOwnHookAndKeys)
{
    ApartmentThread first, second;
    ApartmentThread* threads[2] = {&first, &second};
    ThreadPage pages[2];
    // One page after the other, each with its game running (which has
    // released the scripted file system again before the next one names
    // its product).
    for (int i = 0; i < 2; ++i) {
        ThreadPage& page = pages[i];
        const std::string name = product + "_" + std::to_string(i);
        threads[i]->Run([&] {
            page.container = new TestContainer(true);
            page.sink = new RecordingSink(kEventIid);
            page.control = CreateSited(*page.container, *page.sink);
            ASSERT_NE(page.control, nullptr);
            VARIANT r;
            std::wstring wide(name.begin(), name.end());
            ASSERT_EQ(CallByName(page.control, L"SetProduct",
                                 {Text(wide.c_str()), Uint(5), Uint(1), Uint(1)}, &r),
                      S_OK);
            ASSERT_EQ(V_BOOL(&r), VARIANT_TRUE);
            page.folder = ControlOf(page.control)->Loader().GetDataFolder();
            ASSERT_TRUE(GameHostTest::InstallSampleGame(page.folder, "game", ""));
            ASSERT_EQ(CallByName(page.control, L"RunGame", {Text(L"")}, &r), S_OK);
            EXPECT_TRUE(ControlOf(page.control)->Loader().IsGameRunning());
        });
        ASSERT_NE(page.control, nullptr);
    }
    // Each thread has its own hook, acting for its own control, and an
    // intercepted key reaches that control's game only.
    const WPARAM keys[2] = {VK_F5, VK_F6};
    for (int i = 0; i < 2; ++i) {
        threads[i]->Run([&] {
            EXPECT_TRUE(MessageHook::IsInstalled());
            EXPECT_EQ(MessageHook::ReferenceCount(), 1);
            EXPECT_EQ(CkvtplayerCtrl::ActiveControl(), ControlOf(pages[i].control));
            EXPECT_TRUE(Intercepted(WindowOf(pages[i].control), WM_KEYDOWN, keys[i]));
        });
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string own = "WindowProc message=256 wParam=" + std::to_string(keys[i]) + " ";
        const std::string others = "WindowProc message=256 wParam=" + std::to_string(keys[1 - i]) + " ";
        bool ownSeen = false, othersSeen = false;
        for (const std::string& line : GameHostTest::SampleLog(pages[i].folder)) {
            ownSeen = ownSeen || line.compare(0, own.size(), own) == 0;
            othersSeen = othersSeen || line.compare(0, others.size(), others) == 0;
        }
        EXPECT_TRUE(ownSeen);
        EXPECT_FALSE(othersSeen);
    }
    // Removing the first page removes the first thread's hook only.
    first.Run([&] {
        pages[0].container->Unsite();
        pages[0].control->Release();
        EXPECT_FALSE(MessageHook::IsInstalled());
        EXPECT_EQ(CkvtplayerCtrl::ActiveControl(), nullptr);
    });
    second.Run([&] {
        EXPECT_TRUE(MessageHook::IsInstalled());
        EXPECT_EQ(CkvtplayerCtrl::ActiveControl(), ControlOf(pages[1].control));
        EXPECT_TRUE(Intercepted(WindowOf(pages[1].control), WM_KEYDOWN, VK_F7));
        pages[1].container->Unsite();
        pages[1].control->Release();
        EXPECT_FALSE(MessageHook::IsInstalled());
    });
    for (int i = 0; i < 2; ++i) {
        threads[i]->Run([&] {
            delete pages[i].container;
            delete pages[i].sink;
        });
        GameHostTest::RemoveFolder(pages[i].folder);
    }
}
