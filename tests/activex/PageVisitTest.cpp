// Page visits with the control as Internet Explorer makes them in one
// process: it loads the library, makes a control through its class factory,
// sites it, the page uses it, the page ends it (one of the ways a container
// does), and the library goes once it says it can be unloaded; again and
// again. Each visit leaves its whole log behind (ending with the host's
// exit, the file closed) and the next one starts the log afresh; no visit
// keeps anything of the process, a TLS index least of all. This program
// runs in a Wine prefix of its own (see CMakeLists.txt): the log is one file
// for every plug-in of the user.
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "DispatchCalls.h"
#include "KvtplayerIds.h"
#include "LocalAppData.h"
#include "PageFixture.h"
#include "PluginVisit.h"
#include "ScriptInterface.h"
#include "TestContainer.h"

using namespace activex_test;

namespace {

std::wstring BuiltLibrary(const char* unixPath)
{
    std::string path = std::string("Z:") + unixPath;
    return std::wstring(path.begin(), path.end());
}

const Destroy kEnds[] = {Destroy::ReleaseLast, Destroy::CloseWindow, Destroy::RemoveSite,
                         Destroy::DestroyMessage, Destroy::RemoveElement};

// The control library loaded as the browser loads it; freed when it goes.
class LoadedControlLibrary {
public:
    explicit LoadedControlLibrary(const std::wstring& path)
        : module(LoadLibraryW(path.c_str())), entries(module)
    {
    }
    ~LoadedControlLibrary()
    {
        if (module)
            FreeLibrary(module);
    }

    const ControlLibrary& Entries() const { return entries; }

private:
    LoadedControlLibrary(const LoadedControlLibrary&) = delete;
    LoadedControlLibrary& operator=(const LoadedControlLibrary&) = delete;

    HMODULE module;
    ControlLibrary entries;
};

// The page ends the control in the given way, then lets go of what is left
// of it (as a page that removes the element would).
void EndVisit(Destroy way, IDispatch* control, TestContainer& container)
{
    IDispatch* mine = control;
    EndControl(way, control, container, mine);
    if (mine) {
        container.Unsite();
        mine->Release();
    }
}

bool Succeeds(IDispatch* control, const wchar_t* method, std::initializer_list<VARIANT> args)
{
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = CallByName(control, method, args, &result);
    const bool ok = SUCCEEDED(hr) && V_VT(&result) == VT_BOOL && V_BOOL(&result) != VARIANT_FALSE;
    VariantClear(&result);
    return ok;
}

class PageVisits : public ::testing::Test {
protected:
    void SetUp() override { OleInitialize(nullptr); }
    void TearDown() override { OleUninitialize(); }

    TestContainer container{true};
};

const std::vector<std::string> kShortVisitLines = {
    "On set client site.",     "Begin init game loader.", "Init game loader success.",
    "Begin exit game loader.", "Stop game.",              "Exit game loader success."};

// Each visit takes the library anew and ends its control in the next of the
// ways a page does. The first visits may make the process take what it keeps for
// good (system libraries loaded once); after them the visits keep no TLS
// index, at most a few handles in all and on average far less heap than one
// of the C++ runtime's per-load pools (18,944 bytes).
TEST_F(PageVisits, AThousandVisitsKeepNoTlsIndexHandleOrHeapBlockAndEachLeavesItsLog)
{
    const int kWarmUp = 10;
    const int kVisits = 1200;
    PluginVisit::ProcessHoldings afterWarmUp = {};
    for (int visit = 0; visit < kWarmUp + kVisits; ++visit) {
        if (visit == kWarmUp)
            afterWarmUp = PluginVisit::ProcessHoldings::Now();
        const Destroy end = kEnds[visit % 5];
        {
            LoadedControlLibrary library(BuiltLibrary(KVTPLAYER_OCX));
            ASSERT_TRUE(library.Entries().HasEntryPoints()) << "visit " << visit;
            IDispatch* control = library.Entries().CreateControl();
            ASSERT_NE(nullptr, control) << "visit " << visit;
            ASSERT_TRUE(container.Site(control)) << "visit " << visit;
            VARIANT result;
            VariantInit(&result);
            EXPECT_HRESULT_SUCCEEDED(CallByName(control, L"IsPassKey",
                                                {Uint(VK_F11), Bool(false), Bool(false),
                                                 Bool(false)},
                                                &result))
                << "visit " << visit;
            VariantClear(&result);
            EndVisit(end, control, container);
            ASSERT_TRUE(library.Entries().CanUnloadWithin(5000)) << "visit " << visit << ", " << NameOf(end);
        }
        ASSERT_TRUE(PluginVisit::LogHoldsOneWholeVisit(kShortVisitLines))
            << "visit " << visit << ", " << NameOf(end);
        if (visit % 100 == 0)
            std::printf("visit %d: %s\n", visit,
                        PluginVisit::ProcessHoldings::Now().Describe().c_str());
    }
    const PluginVisit::ProcessHoldings atEnd = PluginVisit::ProcessHoldings::Now();
    std::printf("after warm-up: %s\nafter %d visits: %s\n", afterWarmUp.Describe().c_str(),
                kVisits, atEnd.Describe().c_str());
    EXPECT_TRUE(PluginVisit::KeepsWithin(afterWarmUp, atEnd, kVisits, 4, 64));
}

class GameVisit : public PageVisits, public ::testing::WithParamInterface<Destroy> {};

// A visit that names a product and runs the sample game from its data
// folder, ended in each way: every line of it stays.
TEST_P(GameVisit, KeepsEveryLineOfTheVisit)
{
    const std::string product = "visitgame";
    const std::string folder = TestFixtures::ProductDataFolder(product);
    CreateDirectoryA((TestFixtures::LocalAppData() + "dorvgame").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::wstring game = BuiltLibrary(SAMPLE_GAME_DLL);
    const std::wstring target = std::wstring(folder.begin(), folder.end()) + L"game.dll";
    ASSERT_TRUE(CopyFileW(game.c_str(), target.c_str(), FALSE));
    {
        LoadedControlLibrary library(BuiltLibrary(KVTPLAYER_TEST_OCX));
        ASSERT_TRUE(library.Entries().HasEntryPoints());
        IDispatch* control = library.Entries().CreateControl();
        ASSERT_NE(nullptr, control);
        ASSERT_TRUE(container.Site(control));
        EXPECT_TRUE(Succeeds(control, L"SetProduct",
                             {Text(L"visitgame"), Uint(5), Uint(524288000), Uint(104857600)}));
        EXPECT_TRUE(Succeeds(control, L"RunGame", {Text(L"Login=success")}));
        EXPECT_TRUE(Succeeds(control, L"StopGame", {}));
        EndVisit(GetParam(), control, container);
        ASSERT_TRUE(library.Entries().CanUnloadWithin(5000));
    }
    EXPECT_TRUE(PluginVisit::LogHoldsOneWholeVisit(
        {"On set client site.", "Begin init game loader.", "Init game loader success.",
         "Set product visitgame, 5, 524288000, 104857600.",
         "Set product visitgame, 5, 524288000, 104857600 success.", "Exit file system.",
         "Stop game.", "Begin Run game.", "Run game success.", "Stop game.", "Unload game dll.",
         "Begin exit game loader.", "Stop game.", "Exit game loader success."}));
}

INSTANTIATE_TEST_SUITE_P(Ends, GameVisit, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<Destroy>& info) {
                             return std::string(NameOf(info.param));
                         });

// Arguments of the method's declared types, as a page passes them.
std::vector<VARIANT> SampleArguments(const ScriptMethod& method)
{
    std::vector<VARIANT> args;
    for (int i = 0; i < method.parameterCount; ++i) {
        VARIANT arg;
        switch (method.parameters[i]) {
        case ScriptType::Bool: arg = Bool(true); break;
        case ScriptType::UInt32: arg = Uint(5); break;
        case ScriptType::Int32:
            V_VT(&arg) = VT_I4;
            V_I4(&arg) = 1;
            break;
        case ScriptType::WideText: arg = Text(L"Login=success"); break;
        default: arg = Text(L"data.pak"); break;
        }
        args.push_back(arg);
    }
    return args;
}

const int kOnRunGameSuccess = 11;

class KeptScriptObject : public GameVisit {
protected:
    // Every method of the script interface on control, each followed by a
    // look at the log: still the visit's, closed, not one line more.
    void CallEveryMethod(IDispatch* control, const std::vector<std::string>& visit,
                         const char* when)
    {
        for (const ScriptMethod& method : kScriptMethods) {
            SCOPED_TRACE(std::string(when) + ", " + method.name);
            VARIANT result;
            EXPECT_HRESULT_SUCCEEDED(
                CallById(control, method.number, SampleArguments(method), &result));
            VariantClear(&result);
            EXPECT_TRUE(PluginVisit::LogIsAsItWas(visit));
        }
    }
};

// The page ends the control in each way from inside an event and keeps its
// script object (but after its last release, where only the control's own
// frame keeps it). Every script method it calls on that object then, from
// inside the event and after it, leaves the visit's log as the end left it:
// no method writes a line once the session is over, and none starts the
// file afresh.
TEST_P(KeptScriptObject, EveryMethodCalledAfterTheEndLeavesTheVisitsLogAsItWas)
{
    const Destroy way = GetParam();
    const std::string folder = TestFixtures::ProductDataFolder("visitgame");
    CreateDirectoryA((TestFixtures::LocalAppData() + "dorvgame").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::wstring target = std::wstring(folder.begin(), folder.end()) + L"game.dll";
    ASSERT_TRUE(CopyFileW(BuiltLibrary(SAMPLE_GAME_DLL).c_str(), target.c_str(), FALSE));
    LoadedControlLibrary library(BuiltLibrary(KVTPLAYER_TEST_OCX));
    ASSERT_TRUE(library.Entries().HasEntryPoints());
    IDispatch* control = library.Entries().CreateControl();
    ASSERT_NE(nullptr, control);
    RecordingSink sink(kvtplayer::kEventIid);
    ASSERT_TRUE(AdviseEvents(control, &sink));
    ASSERT_TRUE(container.Site(control));
    // The script object; the page's element is control.
    IDispatch* kept = control;
    kept->AddRef();
    std::vector<std::string> visit;
    bool ended = false;
    sink.onEvent = [&](DISPID event) {
        if (event != kOnRunGameSuccess || ended)
            return;
        ended = true;
        IDispatch* object = control;
        if (way == Destroy::ReleaseLast) {
            kept->Release();
            kept = nullptr;
        }
        EndVisit(way, control, container);
        EXPECT_TRUE(PluginVisit::LogHoldsOneWholeVisit(
            {"On set client site.", "Begin init game loader.", "Init game loader success.",
             "Set product visitgame, 5, 524288000, 104857600 success.", "Begin Run game.",
             "Run game success.", "Begin exit game loader.", "Unload game dll.",
             "Exit game loader success."}));
        visit = PluginVisit::LogMessages();
        CallEveryMethod(object, visit, "inside the event");
    };
    EXPECT_TRUE(Succeeds(control, L"SetProduct",
                         {Text(L"visitgame"), Uint(5), Uint(524288000), Uint(104857600)}));
    VARIANT result;
    EXPECT_HRESULT_SUCCEEDED(CallByName(control, L"RunGame", {Text(L"Login=success")}, &result));
    VariantClear(&result);
    ASSERT_TRUE(ended) << "the game did not start";
    if (kept) {
        CallEveryMethod(kept, visit, "after the event");
        kept->Release();
    }
    ASSERT_TRUE(library.Entries().CanUnloadWithin(5000));
    EXPECT_TRUE(PluginVisit::LogIsAsItWas(visit));
}

INSTANTIATE_TEST_SUITE_P(Ends, KeptScriptObject, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<Destroy>& info) {
                             return std::string(NameOf(info.param));
                         });

} // namespace
