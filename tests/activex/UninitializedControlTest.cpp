// Script calls on a control of the built library that is not initialised:
// never sited, its window closed, its site removed; and on one whose window
// got a bare WM_DESTROY or whose container closed it, which the next call
// initialises again. The first answer from the uninitialised state (empty
// key sets, no file system) and start nothing; in every case the page then
// names a product and lets the control go, after which nothing of it is
// left: no file system, no game, no thread, and the library may be unloaded.
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PageFixture.h"

using namespace activex_test;

namespace {

enum class State { NeverSited, WindowClosed, SiteRemoved, DestroyMessage, ContainerClosed };

struct StateCase {
    const char* name;
    State state;
    bool initialisesAgain;  // its window is still there
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class UninitializedControl : public PageFixture, public ::testing::WithParamInterface<StateCase> {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        product = GameHostTest::UniqueProduct("un");
        folder = GameHostTest::ProductFolder(product);
        // A game that a start reaching the game host would load.
        ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", ""));
    }
    void TearDown() override
    {
        GameHostTest::RemoveFolder(folder);
        PageFixture::TearDown();
    }

    // Brings a new control into the state of the case.
    IDispatch* ControlIn(State state, TestContainer& container)
    {
        IDispatch* control = CreateControl();
        EXPECT_NE(control, nullptr);
        if (!control || state == State::NeverSited)
            return control;
        EXPECT_TRUE(container.Site(control));
        HWND window = WindowOf(control);
        EXPECT_TRUE(IsWindow(window));
        switch (state) {
        case State::WindowClosed:
            SendMessageW(window, WM_CLOSE, 0, 0);
            EXPECT_FALSE(IsWindow(window));
            break;
        case State::SiteRemoved:
            container.Object()->SetClientSite(nullptr);
            EXPECT_FALSE(IsWindow(window));
            break;
        case State::DestroyMessage:
            SendMessageW(window, WM_DESTROY, 0, 0);
            break;
        case State::ContainerClosed:
            container.Object()->Close(OLECLOSE_NOSAVE);
            break;
        default:
            break;
        }
        return control;
    }

    std::string product;
    std::string folder;
};

struct Call {
    const wchar_t* method;
    std::vector<VARIANT> (*args)();
    VARTYPE type;
    const wchar_t* uninitialized;  // the answer as text
    const wchar_t* initialized;
};

std::vector<VARIANT> None() { return {}; }
std::vector<VARIANT> F11() { return {Uint(0x7A), Bool(false), Bool(false), Bool(false)}; }
std::vector<VARIANT> AltF4() { return {Uint(0x73), Bool(false), Bool(true), Bool(false)}; }
std::vector<VARIANT> AFile() { return {Text(L"data\\a.txt")}; }
std::vector<VARIANT> Zero() { return {Uint(0)}; }
std::vector<VARIANT> Params() { return {Text(L"Login=success")}; }
std::vector<VARIANT> Enable() { return {Bool(true)}; }

std::wstring Answer(VARIANT& value)
{
    std::wstring text;
    switch (V_VT(&value)) {
    case VT_BOOL: text = V_BOOL(&value) ? L"true" : L"false"; break;
    case VT_UI4: text = std::to_wstring(V_UI4(&value)); break;
    case VT_R4: text = std::to_wstring(static_cast<int>(V_R4(&value))); break;
    case VT_BSTR: text = V_BSTR(&value) ? V_BSTR(&value) : L""; break;
    default: text = L"<type " + std::to_wstring(V_VT(&value)) + L">"; break;
    }
    VariantClear(&value);
    return text;
}

// In order: RunGame comes last, as it would release the file system of a
// control that has one.
const Call kCalls[] = {
    {L"IsPassKey", F11, VT_BOOL, L"false", L"true"},
    {L"IsPassKey", AltF4, VT_BOOL, L"false", L"true"},
    {L"IsInterceptMouseMessage", None, VT_BOOL, L"true", L"true"},
    {L"GetUpdateState", None, VT_BSTR, L"Disabled", L"Disabled"},
    {L"IsFileReady", AFile, VT_BOOL, L"false", L"false"},
    {L"UpdateFile", AFile, VT_BOOL, L"false", L"false"},
    {L"GetUpdateTaskCount", None, VT_UI4, L"0", L"0"},
    {L"GetUpdateInfo", Zero, VT_BSTR, L"", L""},
    {L"EnableIdleUpdate", Enable, VT_BOOL, L"false", L"false"},
    {L"TakeOffUpdatedFiles", None, VT_BSTR, L"", L""},
    {L"IsGameRuning", None, VT_BOOL, L"false", L"false"},
    {L"StopGame", None, VT_BOOL, L"true", L"true"},
    {L"GetVersion", None, VT_BSTR, L"1, 0, 0", L"1, 0, 0"},
    {L"RunGame", Params, VT_BOOL, L"true", L"true"},
    {L"IsGameRuning", None, VT_BOOL, L"false", L"false"},
};

HRESULT CallByNameWith(IDispatch* control, const Call& call, VARIANT* result)
{
    std::vector<VARIANT> args = call.args();
    switch (args.size()) {
    case 0: return CallByName(control, call.method, {}, result);
    case 1: return CallByName(control, call.method, {args[0]}, result);
    default: return CallByName(control, call.method, {args[0], args[1], args[2], args[3]}, result);
    }
}

} // namespace

TEST_P(UninitializedControl, AnswersFromItsStateStartsNothingAndLeavesNothingBehind)
{
    const StateCase& c = GetParam();
    TestContainer container(true);
    RecordingSink sink(kvtplayer::kEventIid);
    IDispatch* control = ControlIn(c.state, container);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Advise(control, &sink));
    for (const Call& call : kCalls) {
        SCOPED_TRACE(std::string(call.method, call.method + wcslen(call.method)));
        VARIANT result;
        ASSERT_EQ(CallByNameWith(control, call, &result), S_OK);
        EXPECT_EQ(V_VT(&result), call.type);
        EXPECT_EQ(Answer(result), c.initialisesAgain ? call.initialized : call.uninitialized);
    }
    EXPECT_EQ(sink.calls[1], c.initialisesAgain ? 1 : 0);  // OnInit of the new initialisation
    // Naming a product starts a file system only on a control that the call
    // could initialise again.
    VARIANT result;
    std::wstring name(product.begin(), product.end());
    ASSERT_EQ(CallByName(control, L"SetProduct", {Text(name.c_str()), Uint(5), Uint(524288000), Uint(104857600)},
                         &result),
              S_OK);
    EXPECT_EQ(Answer(result), c.initialisesAgain ? L"true" : L"false");
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    container.Unsite();
    control->Release();
    EXPECT_TRUE(LibraryCanUnload()) << "an object or a thread of the library is still there";
    EXPECT_FALSE(GameHostTest::SampleLogHas(folder, "Load"));
    EXPECT_EQ(GetModuleHandleA((folder + "game.dll").c_str()), nullptr);
    EXPECT_EQ(sink.References(), 1);
}

INSTANTIATE_TEST_SUITE_P(States, UninitializedControl,
                         ::testing::Values(StateCase{"NeverSited", State::NeverSited, false},
                                           StateCase{"WindowClosed", State::WindowClosed, false},
                                           StateCase{"SiteRemoved", State::SiteRemoved, false},
                                           StateCase{"DestroyMessage", State::DestroyMessage, true},
                                           StateCase{"ContainerClosed", State::ContainerClosed, true}),
                         [](const ::testing::TestParamInfo<StateCase>& info) {
                             return std::string(info.param.name);
                         });
