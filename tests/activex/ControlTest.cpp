// The control in a container of our own: siting, events, the method table
// through IDispatch, object safety, in-place activation and drawing, the
// keyboard hook's reference, and the library's object counting.
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <string>

#include "ControlFixture.h"

using namespace activex_test;
using namespace kvtplayer;

namespace {

// Method names in DISPID order: the name at index i must map to identifier i + 1, so ClearPassKey
// is 1, AddInterceptKey 6, IsInterceptKey 8 and CanLoadSystemDll 45. The tests below that call by
// identifier rely on this order.
const wchar_t* const kMethodNames[45] = {
    L"ClearPassKey", L"AddPassKey", L"RemovePassKey", L"IsPassKey", L"ClearInterceptKey",
    L"AddInterceptKey", L"RemoveInterceptKey", L"IsInterceptKey", L"SetPassAllKey",
    L"IsPassAllKey", L"SetInterceptAllKey", L"IsInterceptAllKey", L"SetInterceptMouseMessage",
    L"IsInterceptMouseMessage", L"SetProduct", L"IsFileReady", L"UpdateFile",
    L"IsResourceGroupReady", L"UpdateResourceGroup", L"GetUpdateTaskCount", L"GetUpdateSpeed",
    L"GetUpdateInfo", L"IsReadyForUpdate", L"GetUpdateState", L"RunGame", L"IsInitGame",
    L"GetInitGameProgress", L"IsGameRuning", L"StopGame", L"GetFileUpdateInfo",
    L"GetResourceGroupUpdateInfo", L"IsAllResourceGroupsReady", L"UpdateAllResourceGroups",
    L"IsAllReady", L"UpdateAll", L"EnableIdleUpdate", L"IsIdleUpdateEnabled",
    L"IsIdleUpdateFinishied", L"SetIdleUpdateInfo", L"TakeOffUpdatedFiles",
    L"TakeOffUpdateFailedFiles", L"TakeOffUpdatedResourceGroups",
    L"TakeOffUpdateFailedResourceGroups", L"GetVersion", L"CanLoadSystemDll"};

} // namespace

TEST_F(ControlTest, OnInitFiresAtSitingBeforeAnyActivationRequest)
{
    // The container does not activate in place, so any event seen here comes from siting alone,
    // not from an activation request.
    TestContainer container(false);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    // Slot 1 of the sink's counters is OnInit; with the total also 1, it is the only event siting
    // raises.
    EXPECT_EQ(sink.calls[1], 1);
    EXPECT_EQ(sink.total, 1);
    IOleWindow* window = nullptr;
    // The control has a window even though the container never asked for in-place activation.
    control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window));
    HWND hwnd = nullptr;
    EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
    EXPECT_TRUE(IsWindow(hwnd));
    window->Release();
    container.Unsite();
    control->Release();
    // After unsiting and release the sink is down to a single reference, so the control gave back
    // every reference its connection took.
    EXPECT_EQ(sink.References(), 1);
}

TEST_F(ControlTest, EveryMethodNameMapsToItsDispatchIdentifier)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    // Each of the 45 names is looked up on its own; the streamed index names a failing entry.
    for (int i = 0; i < 45; ++i) {
        DISPID dispid = 0;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(kMethodNames[i])};
        EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
        EXPECT_EQ(dispid, i + 1) << i;
    }
    // A name outside the table gets DISP_E_UNKNOWNNAME rather than an identifier.
    DISPID dispid = 0;
    LPOLESTR unknown[1] = {const_cast<LPOLESTR>(L"NoSuchMethod")};
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &dispid),
              DISP_E_UNKNOWNNAME);
    container.Unsite();
    control->Release();
}

TEST_F(ControlTest, KeyMethodsByNameAndDefaultKeys)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    VARIANT r;
    struct Case {
        const wchar_t* method;
        ULONG key;
        bool ctrl, alt, shift;
        bool expected;
    };
    // The rows run in order on one control and share its state: the checks of key 0x41 depend on
    // the add and remove rows before them, and the last row sees F11 after RemovePassKey took it
    // out. Add and Remove answer true when they succeed.
    const Case cases[] = {
        {L"IsPassKey", 0x73, false, true, false, true},    // Alt+F4 by default
        {L"IsPassKey", 0x73, false, true, true, false},    // with shift it is another key
        {L"IsPassKey", 0x7A, false, false, false, true},   // F11 by default
        {L"IsInterceptKey", 0x41, false, false, false, false},
        {L"AddInterceptKey", 0x41, false, false, false, true},
        {L"IsInterceptKey", 0x41, false, false, false, true},
        {L"RemoveInterceptKey", 0x41, false, false, false, true},
        {L"IsInterceptKey", 0x41, false, false, false, false},
        {L"RemovePassKey", 0x7A, false, false, false, true},
        {L"IsPassKey", 0x7A, false, false, false, false},
    };
    // Every key method takes the key, then the ctrl, alt and shift flags, and answers a VT_BOOL.
    for (const Case& c : cases) {
        ASSERT_EQ(CallByName(control, c.method, {Uint(c.key), Bool(c.ctrl), Bool(c.alt), Bool(c.shift)}, &r),
                  S_OK);
        EXPECT_EQ(V_VT(&r), VT_BOOL);
        EXPECT_EQ(V_BOOL(&r) != 0, c.expected) << std::string(c.method, c.method + wcslen(c.method)).c_str();
    }
    // Intercepting mouse messages is on by default; the call takes no arguments.
    ASSERT_EQ(CallByName(control, L"IsInterceptMouseMessage", {}, &r), S_OK);
    EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
    ASSERT_EQ(CallByName(control, L"SetPassAllKey", {Bool(true)}, &r), S_OK);
    ASSERT_EQ(CallByName(control, L"IsPassAllKey", {}, &r), S_OK);
    EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
    container.Unsite();
    control->Release();
}

TEST_F(ControlTest, ArgumentsAreConvertedOrTheCallFails)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    VARIANT r;
    // Starts at a value no argument index has, so the check below shows the control wrote the
    // index.
    UINT argError = 99;
    // A number in a text converts; a word does not.
    EXPECT_EQ(CallById(control, 6, {Text(L"66"), Bool(false), Bool(false), Bool(false)}, &r), S_OK);
    // DISPID 8 is IsInterceptKey. True shows that the text "66" passed to AddInterceptKey (DISPID
    // 6) was converted to the key 66 and stored.
    EXPECT_EQ(CallById(control, 8, {Uint(66), Bool(false), Bool(false), Bool(false)}, &r), S_OK);
    EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
    EXPECT_EQ(CallById(control, 6, {Text(L"many"), Bool(false), Bool(false), Bool(false)}, &r,
                       &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 3u);  // the first argument, numbered last to first
    // Too few arguments fail, and so do too many: ClearPassKey (DISPID 1) takes none, so one
    // argument is refused.
    EXPECT_EQ(CallById(control, 6, {Uint(1)}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CallById(control, 1, {Uint(1)}, &r), DISP_E_BADPARAMCOUNT);
    // 46 is one past the last identifier in the table.
    EXPECT_EQ(CallById(control, 46, {}, &r), DISP_E_MEMBERNOTFOUND);
    container.Unsite();
    control->Release();
}

TEST_F(ControlTest, WithoutProductMethodsAnswerTheirNoProductValues)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    VARIANT r;
    // No SetProduct call is made here, so each method below answers its value for a control
    // without a product: state "Disabled", idle update refused, zero tasks and empty texts.
    ASSERT_EQ(CallByName(control, L"GetUpdateState", {}, &r), S_OK);
    EXPECT_EQ(TextOf(r), L"Disabled");
    ASSERT_EQ(CallByName(control, L"EnableIdleUpdate", {Bool(true)}, &r), S_OK);
    EXPECT_EQ(V_BOOL(&r), VARIANT_FALSE);
    ASSERT_EQ(CallByName(control, L"GetUpdateTaskCount", {}, &r), S_OK);
    EXPECT_EQ(V_VT(&r), VT_UI4);
    EXPECT_EQ(V_UI4(&r), 0u);
    ASSERT_EQ(CallByName(control, L"GetUpdateSpeed", {}, &r), S_OK);
    // Only the speed's type is fixed; its value is not checked.
    EXPECT_EQ(V_VT(&r), VT_R4);
    ASSERT_EQ(CallByName(control, L"TakeOffUpdatedFiles", {}, &r), S_OK);
    EXPECT_EQ(TextOf(r), L"");
    ASSERT_EQ(CallByName(control, L"GetUpdateInfo", {Uint(0)}, &r), S_OK);
    EXPECT_EQ(TextOf(r), L"");
    // RunGame answers true even without a product; a later test shows that no game starts in that
    // case.
    ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"")}, &r), S_OK);
    EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
    ASSERT_EQ(CallByName(control, L"GetVersion", {}, &r), S_OK);
    // The version text is compared exactly, spaces after the commas included.
    EXPECT_EQ(TextOf(r), L"1, 0, 0");
    container.Unsite();
    control->Release();
}

TEST_F(ControlTest, CanLoadSystemDllLoadsBareNamesFromTheSystemFolderOnly)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    // A library planted beside the program and in the current folder under a
    // name the system folder does not hold.
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program);
    folder.resize(folder.find_last_of(L'\\') + 1);
    std::wstring planted = folder + L"kvtplanted.dll";
    // With FALSE, CopyFileW overwrites a copy left by an earlier run. The copy into the program
    // folder must succeed; the one into the current folder is not checked.
    ASSERT_TRUE(CopyFileW(TestControlLibraryPath().c_str(), planted.c_str(), FALSE));
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring plantedHere = std::wstring(current) + L"\\kvtplanted.dll";
    CopyFileW(TestControlLibraryPath().c_str(), plantedHere.c_str(), FALSE);
    struct Case {
        const wchar_t* name;
        bool expected;
    };
    // Only bare names of libraries in the system folder are accepted. The planted name, a full,
    // network or relative path, a file that is no library and the empty name all answer false.
    const Case cases[] = {
        {L"kernel32.dll", true},
        {L"ole32.dll", true},
        {L"kvtplanted.dll", false},
        {L"C:\\windows\\system32\\kernel32.dll", false},
        {L"\\\\server\\share\\kernel32.dll", false},
        {L"..\\kernel32.dll", false},
        {L"notalibrary.txt", false},
        {L"", false},
    };
    VARIANT r;
    for (const Case& c : cases) {
        ASSERT_EQ(CallByName(control, L"CanLoadSystemDll", {Text(c.name)}, &r), S_OK);
        EXPECT_EQ(V_BOOL(&r) != 0, c.expected) << std::string(c.name, c.name + wcslen(c.name)).c_str();
    }
    // The calls must not only refuse the planted name but also never load that library into the
    // process.
    EXPECT_EQ(GetModuleHandleW(L"kvtplanted.dll"), nullptr);
    DeleteFileW(planted.c_str());
    DeleteFileW(plantedHere.c_str());
    container.Unsite();
    control->Release();
}

TEST_F(ControlTest, ObjectSafetyAnswersTable)
{
    IObjectSafety* safety = nullptr;
    // Created without any container: the object safety answers do not depend on siting.
    ASSERT_EQ(CkvtplayerCtrl::Create(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    // An IID the control has no interface for, made up only for this test.
    const IID iidUnknownToControl = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const IID* iid;
        HRESULT getResult;
        DWORD enabled;
        DWORD goodMask;  // the one mask Set accepts, 0 for none
    };
    // Each row gives an interface, what Get returns for it, the option bits Get reports as enabled
    // and the one mask Set accepts. Supported is 3, both bits, in every row.
    const Case cases[] = {
        {&IID_IDispatch, S_OK, 1, 1},
        {&IID_IPersistPropertyBag, S_OK, 2, 2},
        {&IID_IPersistStreamInit, S_OK, 2, 2},
        {&IID_IPersistStorage, S_OK, 2, 2},
        {&IID_IPersistMemory, S_OK, 2, 2},
        {&IID_IOleObject, E_NOINTERFACE, 0, 0},
        {&iidUnknownToControl, E_NOINTERFACE, 0, 0},
    };
    for (const Case& c : cases) {
        // Enabled starts at 77, so a row whose Get fails still shows that the control wrote 0
        // there.
        DWORD supported = 0, enabled = 77;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(*c.iid, &supported, &enabled), c.getResult);
        EXPECT_EQ(supported, 3u);
        EXPECT_EQ(enabled, c.enabled);
        // Clearing all options (mask 0) succeeds for every interface, including those without
        // support.
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.iid, 0, 0), S_OK);
        // Masks 1 to 3 are tried with the same enabled bits and only goodMask succeeds. For
        // IDispatch, mask 1 gives S_OK while masks 2 and 3 give E_FAIL; for IOleObject all three
        // fail.
        for (DWORD mask = 1; mask <= 3; ++mask) {
            EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.iid, mask, mask),
                      mask == c.goodMask ? S_OK : E_FAIL);
        }
        // The accepted mask must also enable its bits: asking for it with enabled 0 fails.
        if (c.goodMask) {
            EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.iid, c.goodMask, 0), E_FAIL);
        }
    }
    DWORD supported = 0;
    // A null enabled pointer is refused with E_POINTER.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, nullptr), E_POINTER);
    safety->Release();
}

TEST_F(ControlTest, InPlaceActiveControlLivesInTheContainersWindow)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    IOleWindow* window = nullptr;
    control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window));
    HWND hwnd = nullptr;
    window->GetWindow(&hwnd);
    window->Release();
    // Siting did one in-place and one UI activation, and the control's window is a child of the
    // container's.
    EXPECT_EQ(container.inPlaceActivations, 1);
    EXPECT_EQ(container.uiActivations, 1);
    EXPECT_EQ(GetParent(hwnd), container.Window());
    // The container window may be hidden while tests run, so the control must be visible only when
    // its parent is.
    EXPECT_TRUE(IsWindowVisible(hwnd) || !IsWindowVisible(container.Window()));
    EXPECT_NE(container.activeObject, nullptr);
    // UI activation also made this control the one the keyboard hook acts for.
    EXPECT_NE(CkvtplayerCtrl::ActiveControl(), nullptr);
    // The container offers editing keys to the active object first.
    MSG back = {hwnd, WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
    MSG letter = {hwnd, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
    // Backspace is taken by the control (S_OK), while a letter is left to the container (S_FALSE).
    EXPECT_EQ(container.activeObject->TranslateAccelerator(&back), S_OK);
    EXPECT_EQ(container.activeObject->TranslateAccelerator(&letter), S_FALSE);
    container.Unsite();
    // Unsiting clears the hook's active control.
    EXPECT_EQ(CkvtplayerCtrl::ActiveControl(), nullptr);
    control->Release();
}

TEST_F(ControlTest, NotInPlaceActiveControlAsksTheContainerToRedrawAndDrawsNothingWithoutGame)
{
    TestContainer container(false);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    // Without in-place activation the control has no place in the container's window and is drawn
    // through IViewObject.
    EXPECT_EQ(container.inPlaceActivations, 0);
    // Each timer tick asks the container to redraw the control.
    DWORD until = GetTickCount() + 5000;
    // This thread's messages are pumped until three view changes arrive or 5 seconds pass; the
    // control's ticks are dispatched only by this loop, and Sleep(1) keeps it from spinning.
    while (container.viewChanges < 3 && GetTickCount() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
    EXPECT_GE(container.viewChanges, 3);
    // The container draws the control into its own device context.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, 32, 32};
    // The bitmap is filled green so that any drawing by the control would show at the centre
    // pixel.
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(memory, &all, green);
    DeleteObject(green);
    IViewObject* view = nullptr;
    control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
    RECTL bounds = {0, 0, 32, 32};
    // Drawing into a valid device context succeeds; a null one is refused with E_INVALIDARG.
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr,
                         nullptr, 0),
              S_OK);
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr,
                         nullptr, 0),
              E_INVALIDARG);
    view->Release();
    // The centre pixel is still green: without a game the control drew nothing.
    EXPECT_EQ(GetPixel(memory, 16, 16), RGB(0, 255, 0));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    container.Unsite();
    control->Release();
}

TEST_F(ControlTest, CleanupTwiceReleasesTheHookOnce)
{
    TestContainer first(true), second(true);
    RecordingSink sink1(kEventIid), sink2(kEventIid);
    // Controls from elsewhere may already hold hook references, so the counts are compared against
    // this starting value; each sited control adds one.
    LONG before = CkvtplayerCtrl::HookReferenceCount();
    IDispatch* one = CreateSited(first, sink1);
    IDispatch* two = CreateSited(second, sink2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(CkvtplayerCtrl::HookReferenceCount(), before + 2);
    // The cast goes through comcontrol::OleControl, the class whose IDispatch the pointer is, to
    // reach CkvtplayerCtrl.
    CkvtplayerCtrl* control = static_cast<CkvtplayerCtrl*>(static_cast<comcontrol::OleControl*>(one));
    control->Cleanup();
    // The second Cleanup finds the control already cleaned up and releases nothing more, so the
    // count drops by one, not two.
    control->Cleanup();
    EXPECT_EQ(CkvtplayerCtrl::HookReferenceCount(), before + 1);
    // A script call initialises the control again, with OnInit.
    VARIANT r;
    // A script call on a cleaned-up control initialises it again, which fires OnInit a second time
    // and takes a hook reference back.
    EXPECT_EQ(CallByName(one, L"IsPassAllKey", {}, &r), S_OK);
    EXPECT_EQ(sink1.calls[1], 2);
    EXPECT_EQ(CkvtplayerCtrl::HookReferenceCount(), before + 2);
    first.Unsite();
    second.Unsite();
    // Unsiting both controls brings the count back to where it started.
    EXPECT_EQ(CkvtplayerCtrl::HookReferenceCount(), before);
    one->Release();
    two->Release();
}

// A container that looks for the event interface among the connection points
// it enumerates (the default source the class information names) connects
// its sink there and hears the events.
TEST_F(ControlTest, ContainerThatFindsTheEventInterfaceByEnumerationHearsTheEvents)
{
    IDispatch* control = nullptr;
    // The sink is connected before any container sites the control, the way a container that walks
    // the connection points would do it.
    ASSERT_EQ(CkvtplayerCtrl::Create(IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    IProvideClassInfo2* info = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
    GUID source = {};
    // The walk below looks for this default source IID from the class information.
    ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    info->Release();
    IConnectionPointContainer* points = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)),
              S_OK);
    IEnumConnectionPoints* walk = nullptr;
    ASSERT_EQ(points->EnumConnectionPoints(&walk), S_OK);
    points->Release();
    RecordingSink sink(kEventIid);
    DWORD connection = 0;
    int pointsSeen = 0;
    IConnectionPoint* point = nullptr;
    // Next hands out each point with a reference, which is released after the point has been
    // looked at.
    while (walk->Next(1, &point, nullptr) == S_OK) {
        ++pointsSeen;
        IID iid = {};
        if (SUCCEEDED(point->GetConnectionInterface(&iid)) && IsEqualIID(iid, source)) {
            EXPECT_EQ(point->Advise(&sink, &connection), S_OK);
        }
        point->Release();
    }
    walk->Release();
    // The control has exactly one connection point, and a nonzero cookie shows that its interface
    // matched the default source.
    EXPECT_EQ(pointsSeen, 1);
    ASSERT_NE(connection, 0u);
    TestContainer container(true);
    ASSERT_TRUE(container.Site(control));
    // The sink connected through the enumeration hears the event when the container sites the
    // control.
    EXPECT_EQ(sink.calls[1], 1);  // OnInit
    VARIANT r;
    ASSERT_EQ(CallByName(control, L"IsPassKey", {Uint(0x7A), Bool(false), Bool(false), Bool(false)}, &r),
              S_OK);
    EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
    container.Unsite();
    control->Release();
    EXPECT_EQ(sink.References(), 1);
}

// Closing (the window gone) and a bare WM_DESTROY (the window left) both
// clean the control up: the key sets are emptied, the three key flags keep
// what the page set until the next initialisation sets them again.
TEST_F(ControlTest, CleanupEmptiesTheKeySetsAndKeepsTheKeyFlagsUntilTheNextCreate)
{
    struct Case {
        UINT message;
        bool windowStays;
    };
    // WM_CLOSE destroys the window, while a bare WM_DESTROY leaves it, and only a control with a
    // window initialises itself again on the next call.
    const Case cases[] = {{WM_CLOSE, false}, {WM_DESTROY, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message == WM_CLOSE ? "WM_CLOSE" : "WM_DESTROY");
        TestContainer container(true);
        RecordingSink sink(kEventIid);
        IDispatch* control = CreateSited(container, sink);
        ASSERT_NE(control, nullptr);
        VARIANT r;
        // All three flags are moved away from their defaults, so the checks after cleanup can tell
        // kept values from reset ones.
        ASSERT_EQ(CallByName(control, L"SetPassAllKey", {Bool(true)}, &r), S_OK);
        ASSERT_EQ(CallByName(control, L"SetInterceptAllKey", {Bool(true)}, &r), S_OK);
        ASSERT_EQ(CallByName(control, L"SetInterceptMouseMessage", {Bool(false)}, &r), S_OK);
        HWND hwnd = ControlOf(control)->Window();
        SendMessageW(hwnd, c.message, 0, 0);
        EXPECT_EQ(IsWindow(hwnd) != FALSE, c.windowStays);
        // These checks read the key routing directly, without a script call that could initialise
        // the control again.
        EXPECT_FALSE(ControlOf(control)->IsInitialized());
        KeyRouting& keys = ControlOf(control)->GetKeyRouting();
        EXPECT_TRUE(keys.IsPassAllKeys());
        EXPECT_TRUE(keys.IsInterceptAllKeys());
        EXPECT_FALSE(keys.IsInterceptMouseMessages());
        EXPECT_FALSE(keys.IsPassKey(KeyCombination{0x7A, false, false, false}));
        // Without its window the control answers from that state: F11 is no
        // pass key and the flags are the page's; with its window the call
        // initialises it again, with the defaults.
        ASSERT_EQ(CallByName(control, L"IsPassKey", {Uint(0x7A), Bool(false), Bool(false), Bool(false)},
                             &r),
                  S_OK);
        // Traced per case, the three calls answer false, true, false after WM_CLOSE and true,
        // false, true after WM_DESTROY.
        EXPECT_EQ(V_BOOL(&r) != 0, c.windowStays);
        ASSERT_EQ(CallByName(control, L"IsPassAllKey", {}, &r), S_OK);
        EXPECT_EQ(V_BOOL(&r) != 0, !c.windowStays);
        ASSERT_EQ(CallByName(control, L"IsInterceptMouseMessage", {}, &r), S_OK);
        EXPECT_EQ(V_BOOL(&r) != 0, c.windowStays);
        EXPECT_EQ(sink.calls[1], c.windowStays ? 2 : 1);  // OnInit again only with a window
        container.Unsite();
        control->Release();
    }
}

TEST_F(ControlTest, PropertyPageNamesItsClass)
{
    // DllGetClassObject is looked up by name, and its FARPROC goes through void* to this
    // signature.
    typedef HRESULT(STDAPICALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
    GetClassObject getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(ControlModule(), "DllGetClassObject")));
    ASSERT_NE(getClassObject, nullptr);
    IClassFactory* factory = nullptr;
    // The property page has its own class object in the control library.
    ASSERT_EQ(getClassObject(kPropPageClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IPersist* page = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&page)), S_OK);
    factory->Release();
    CLSID clsid = {};
    EXPECT_EQ(page->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kPropPageClsid));
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(page->GetClassID(nullptr), E_POINTER);
    IPropertyPage* same = nullptr;
    // The same object also answers for IPropertyPage.
    ASSERT_EQ(page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&same)), S_OK);
    same->Release();
    page->Release();
}

TEST_F(ControlTest, PersistenceRoundTripsAndRefusesShortData)
{
    IPersistMemory* memory = nullptr;
    ASSERT_EQ(CkvtplayerCtrl::Create(IID_IPersistMemory, reinterpret_cast<void**>(&memory)), S_OK);
    // Save writes into 12 bytes, and one byte less fails both ways: Load gives E_FAIL and Save
    // gives STG_E_MEDIUMFULL.
    BYTE saved[12] = {};
    EXPECT_EQ(memory->Save(saved, TRUE, sizeof(saved)), S_OK);
    EXPECT_EQ(saved[2], 1);  // version 0x10000
    // The saved bytes load back into the same control.
    EXPECT_EQ(memory->Load(saved, sizeof(saved)), S_OK);
    EXPECT_EQ(memory->Load(saved, 11), E_FAIL);
    EXPECT_EQ(memory->Save(saved, TRUE, 11), STG_E_MEDIUMFULL);
    CLSID clsid = {};
    EXPECT_EQ(memory->GetClassID(&clsid), S_OK);
    // The persistence interface names the control's class, and the class information names
    // kEventIid, the IID the tests' sinks are built for, as the default source.
    EXPECT_TRUE(IsEqualCLSID(clsid, kControlClsid));
    IProvideClassInfo2* info = nullptr;
    ASSERT_EQ(memory->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
    GUID source = {};
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_TRUE(IsEqualIID(source, kEventIid));
    ITypeInfo* coclass = nullptr;
    EXPECT_EQ(info->GetClassInfo(&coclass), S_OK);
    if (coclass)
        coclass->Release();
    info->Release();
    memory->Release();
}

TEST_F(ControlTest, LibraryCountsObjectsAndLocksForUnloading)
{
    HMODULE library = ControlModule();
    typedef HRESULT(STDAPICALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
    typedef HRESULT(STDAPICALLTYPE * CanUnloadNow)();
    GetClassObject getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
    CanUnloadNow canUnloadNow = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnloadNow, nullptr);
    // At the start no object or lock from the library is alive: every earlier object has been
    // released.
    EXPECT_EQ(canUnloadNow(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kControlClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // An outstanding class factory alone keeps the library from unloading.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    IUnknown* control = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control)), S_OK);
    // The lock outlives both the factory and the control released below.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    control->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // still locked
    // A fresh factory is needed to drop the lock, and once it is released nothing holds the
    // library.
    ASSERT_EQ(getClassObject(kControlClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
    ASSERT_EQ(getClassObject(kPropPageClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IPropertyPage* page = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
    PROPPAGEINFO info = {};
    // GetPageInfo fills in a title that the caller owns and frees with CoTaskMemFree, and a
    // nonzero width.
    EXPECT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"General");
    EXPECT_GT(info.size.cx, 0);
    CoTaskMemFree(info.pszTitle);
    page->Release();
    factory->Release();
    // With the page and its factory released, the library may unload again.
    EXPECT_EQ(canUnloadNow(), S_OK);
    void* none = nullptr;
    // An interface IID is not a class the library serves.
    EXPECT_EQ(getClassObject(kDispatchIid, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
}

// ---- The control with a product and the sample game

TEST_F(ControlGameTest, TimerTicksRaiseTheUpdateEventsOfTheProduct)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    VARIANT r;
    std::wstring name(product.begin(), product.end());
    // The product name comes from the fixture; SetProduct must answer true for these three
    // numbers.
    ASSERT_EQ(CallByName(control, L"SetProduct",
                         {Text(name.c_str()), Uint(5), Uint(524288000), Uint(104857600)}, &r),
              S_OK);
    ASSERT_EQ(V_BOOL(&r), VARIANT_TRUE);
    folder = static_cast<CkvtplayerCtrl*>(static_cast<comcontrol::OleControl*>(control))
                 ->Loader().GetDataFolder();
    // The control reads the fixture's scripted file system state on its timer ticks, and each
    // change must raise its event within the wait.
    files.updateState = 1;
    files.ready = true;
    EXPECT_TRUE(WaitForEvent(sink, 2));  // OnUpdateStateChanged
    EXPECT_TRUE(WaitForEvent(sink, 3));  // OnReadyForUpdate
    // A task count of 2 raises the count event, and GetUpdateTaskCount then answers the same 2.
    files.taskCount = 2;
    EXPECT_TRUE(WaitForEvent(sink, 4));  // OnUpdateTaskCountChanged
    ASSERT_EQ(CallByName(control, L"GetUpdateTaskCount", {}, &r), S_OK);
    EXPECT_EQ(V_UI4(&r), 2u);
    container.Unsite();
    control->Release();
}

TEST_F(ControlGameTest, GameRunsInTheControlWithTheActivateFlagOfItsActivation)
{
    struct Case {
        bool inPlace;
        const char* activateLine;
    };
    // The game's log shows Activate flag=0 in place and flag=1 otherwise.
    const Case cases[] = {{true, "Activate flag=0"}, {false, "Activate flag=1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inPlace ? "in place" : "not in place");
        TestContainer container(c.inPlace);
        RecordingSink sink(kEventIid);
        IDispatch* control = CreateSited(container, sink);
        ASSERT_NE(control, nullptr);
        // Names a product and installs the sample game into its data folder, with an empty script.
        ASSERT_TRUE(NameProductAndInstallGame(control, ""));
        VARIANT r;
        ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"Login=success")}, &r), S_OK);
        EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
        EXPECT_EQ(sink.calls[11], 1);  // OnRunGameSuccess
        ASSERT_EQ(CallByName(control, L"IsGameRuning", {}, &r), S_OK);
        EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);
        EXPECT_TRUE(WaitForGameLog(c.activateLine));
        // The container draws the control; only outside in-place activation
        // does the game paint into the container's device context.
        HDC dc = CreateCompatibleDC(nullptr);
        // An 8 by 8 bitmap gives the memory device context a surface to be drawn on.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
        HGDIOBJ old = SelectObject(dc, bitmap);
        IViewObject* view = nullptr;
        control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
        RECTL bounds = {0, 0, 8, 8};
        EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                             nullptr, 0),
                  S_OK);
        view->Release();
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        // DrawToDc appears in the game's log only when the control is not in place.
        EXPECT_EQ(GameHostTest::SampleLogHas(folder, "DrawToDc"), !c.inPlace);
        // Editing keys the container offers reach the game.
        if (c.inPlace) {
            ASSERT_NE(container.activeObject, nullptr);
            HWND hwnd = nullptr;
            container.activeObject->GetWindow(&hwnd);
            // Backspace offered by the container reaches the game's window procedure as message
            // 256 (WM_KEYDOWN) with wParam 8 (VK_BACK) and lParam 0.
            MSG back = {hwnd, WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
            EXPECT_EQ(container.activeObject->TranslateAccelerator(&back), S_OK);
            EXPECT_TRUE(GameHostTest::SampleLogHas(folder, "WindowProc message=256 wParam=8 lParam=0"));
        }
        // StopGame ends the game, which logs Exit, and IsGameRuning then answers false.
        ASSERT_EQ(CallByName(control, L"StopGame", {}, &r), S_OK);
        ASSERT_EQ(CallByName(control, L"IsGameRuning", {}, &r), S_OK);
        EXPECT_EQ(V_BOOL(&r), VARIANT_FALSE);
        EXPECT_TRUE(GameHostTest::SampleLogHas(folder, "Exit"));
        container.Unsite();
        control->Release();
        // Each case removes its product folder, so the next case installs the game afresh.
        GameHostTest::RemoveFolder(folder);
    }
}

// The game's event reaches the page with its two texts, name first, exactly
// as the game gave them; the exit text follows.
TEST_F(ControlGameTest, GameEventsReachThePageSinkThroughTheControl)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    // The game's script fires an event with "Ready|now " followed by the UTF-8 bytes of é, and
    // then exits with "done". The '|' separates the event's two texts.
    ASSERT_TRUE(NameProductAndInstallGame(control, "activate_fire=Ready|now \xc3\xa9\nactivate_exit=done\n"));
    VARIANT r;
    ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"")}, &r), S_OK);
    // Both events must arrive before the recorded texts are read.
    EXPECT_TRUE(WaitForEvent(sink, 14));  // OnGameEvent
    EXPECT_TRUE(WaitForEvent(sink, 15));  // OnGameExit
    std::vector<std::vector<std::wstring>> heard;
    // The texts of events 14 and 15 are kept in the order they were heard; each recorded event
    // starts with its number.
    for (size_t i = 0; i < sink.events.size(); ++i) {
        if (sink.events[i].compare(0, 2, L"14") == 0 || sink.events[i].compare(0, 2, L"15") == 0)
            heard.push_back(sink.texts[i]);
    }
    // The UTF-8 é arrives as the wide character U+00E9, and nothing else in the texts changes.
    const std::vector<std::vector<std::wstring>> expected = {{L"Ready", L"now \u00e9"}, {L"done"}};
    EXPECT_EQ(heard, expected);
    container.Unsite();
    control->Release();
}

TEST_F(ControlGameTest, SitingAndClosingAreLogged)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    VARIANT r;
    // The update request is made only so that its line appears in the plugin log.
    ASSERT_EQ(CallByName(control, L"UpdateFile", {Text(L"data\\a.txt")}, &r), S_OK);
    container.Unsite();
    control->Release();
    // The plugin log must hold the lines for siting, the update request and closing.
    std::string log = GameHostTest::PluginLogText();
    EXPECT_NE(log.find("On set client site."), std::string::npos) << log;
    EXPECT_NE(log.find("Update file data\\a.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("On close."), std::string::npos) << log;
}

// A "game.dll" in the test program's folder, which is also made the current
// directory: the first places a bare library name would be looked up in.
TEST_F(ControlGameTest, RunGameWithoutProductLoadsNoGameFromTheProgramFolder)
{
    const std::string programFolder = GameHostTest::ProgramFolder();
    // The sample game goes into the program folder as game.dll, and the current directory is moved
    // there.
    ASSERT_TRUE(GameHostTest::InstallSampleGame(programFolder, "game", ""));
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    ASSERT_TRUE(SetCurrentDirectoryA(programFolder.c_str()));
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    VARIANT r;
    // RunGame without a product must not load game.dll from either of those folders.
    ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"x")}, &r), S_OK);
    // The current directory is restored right after the call, before the checks run.
    SetCurrentDirectoryA(current);
    EXPECT_EQ(V_BOOL(&r), VARIANT_TRUE);  // the control's page always hears true
    // Neither success nor failure is raised, and no game is running.
    EXPECT_EQ(sink.calls[11], 0);         // OnRunGameSuccess
    EXPECT_EQ(sink.calls[12], 0);         // OnRunGameFailed
    ASSERT_EQ(CallByName(control, L"IsGameRuning", {}, &r), S_OK);
    EXPECT_EQ(V_BOOL(&r), VARIANT_FALSE);
    container.Unsite();
    control->Release();
    // The program folder's game never logged a Load, and the plugin logged a failed load instead.
    EXPECT_FALSE(GameHostTest::SampleLogHas(programFolder, "Load"));
    EXPECT_NE(GameHostTest::PluginLogText().find("<ERR>: load game dll failed ."), std::string::npos);
    DeleteFileA((programFolder + "game.dll").c_str());
}

TEST_F(ControlGameTest, AfterSetProductTheProductsGameRunsNotTheProgramFolders)
{
    const std::string programFolder = GameHostTest::ProgramFolder();
    // A competing game.dll sits in the program folder while the product's own game is installed.
    ASSERT_TRUE(GameHostTest::InstallSampleGame(programFolder, "game", ""));
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(NameProductAndInstallGame(control, ""));
    VARIANT r;
    ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"x")}, &r), S_OK);
    // The product's game ran: OnRunGameSuccess fired once and Init appears in the product folder's
    // log.
    EXPECT_EQ(sink.calls[11], 1);  // OnRunGameSuccess
    EXPECT_TRUE(GameHostTest::SampleLogHas(folder, "Init"));
    ASSERT_EQ(CallByName(control, L"StopGame", {}, &r), S_OK);
    container.Unsite();
    control->Release();
    // The copy in the program folder was never loaded.
    EXPECT_FALSE(GameHostTest::SampleLogHas(programFolder, "Load"));
    DeleteFileA((programFolder + "game.dll").c_str());
}
