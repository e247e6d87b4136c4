// A hostile page against the built control library: a long seeded random
// sequence of lifecycle steps (create, site, in-place and UI activation and
// deactivation, clicks and keys, WM_CLOSE, WM_DESTROY, the container's close,
// unsite, release, create again, and letting the control go from inside its
// next event) mixed with every script method through IDispatch::Invoke with
// valid, hostile and out-of-range arguments (wrong variant types, too few or
// too many arguments, huge, empty and null texts, names with path
// separators), on three pages at once, with the sample game starting and
// stopping, and one product published on the loopback update servers, whose
// files and group the page updates. It passes when nothing crashes (the suite runs it under Wine's
// heap checking), every call answers, every step returns promptly, every
// time no control is left the library soon holds no object, no thread and no
// game, and no name the page sent lands outside the data folders.
//
// The suite runs a fixed seed for a few thousand steps. A longer run by hand,
// with a seed of its own (a number, or "clock" for one from the clock; the
// run prints the seed it used, and a failure the seed and the step; each step
// draws from a generator of the seed and its number, so the seed plays the
// same steps again):
//
//   KVTPLAYER_STRESS_STEPS=200000 KVTPLAYER_STRESS_SEED=clock
//     scripts/wine-session.sh build/i686 build/i686/wine-run.sh
//     build/i686/tests/activex/activex_page_tests.exe --gtest_filter='PageStress.*'
//
// (one command line; WINEDEBUG=-all,err+module,warn+heap in front adds the
// heap checking the suite runs it with).
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LoopbackProduct.h"
#include "PageFixture.h"
#include "ScriptTable.h"
#include "StepSeed.h"

using namespace activex_test;

namespace {

const int kSuiteSteps = 3000;
const unsigned kSuiteSeed = 20261212;
// A step that takes longer than this is stuck: the browser's message loop
// would hang with it.
const DWORD kStuckStepMs = 5000;
const int kPages = 3;

// The published product's files and group, and a name it does not have.
const char kManifestFiles[] =
    "serverversion 2\n"
    "file a.txt 2 0\n"
    "file b.txt 1 1\n"
    "group maps 2\n"
    "first a.txt\n";
const char* const kPublishedNames[] = {"a.txt", "b.txt", "maps", "missing.txt"};

unsigned SeedToUse()
{
    const char* text = std::getenv("KVTPLAYER_STRESS_SEED");
    if (!text || !*text)
        return kSuiteSeed;
    if (std::string(text) == "clock")
        return static_cast<unsigned>(GetTickCount() ^ (GetCurrentProcessId() << 16));
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

// KVTPLAYER_STRESS_TRACE=1 prints each step before it runs.
bool Tracing()
{
    const char* text = std::getenv("KVTPLAYER_STRESS_TRACE");
    return text && *text == '1';
}

int StepsToRun()
{
    const char* text = std::getenv("KVTPLAYER_STRESS_STEPS");
    int steps = text ? std::atoi(text) : 0;
    return steps > 0 ? steps : kSuiteSteps;
}

enum class Step {
    Create, Site, Activate, Deactivate, Click, Key, CloseMessage, DestroyMessage, ContainerClose,
    Unsite, ReleaseMine, ForgetContainer, RemoveElement, ArmDestroyInEvent, Script, Pump, Count
};

const char* const kStepNames[] = {
    "Create", "Site", "Activate", "Deactivate", "Click", "Key", "CloseMessage", "DestroyMessage",
    "ContainerClose", "Unsite", "ReleaseMine", "ForgetContainer", "RemoveElement",
    "ArmDestroyInEvent", "Script", "Pump"};

// How often each step is drawn, relative to the others.
const int kStepWeights[] = {8, 8, 4, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 2, 45, 16};

// One embedding of the page: its container and event sink live as long as
// the test (a control may still hold them while it ends), its control comes
// and goes.
struct Page {
    TestContainer* container = nullptr;
    RecordingSink* sink = nullptr;
    IDispatch* mine = nullptr;  // the page's own reference
    bool armed = false;
    Destroy armedWay = Destroy::ReleaseLast;
};

class PageStress : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        seed = SeedToUse();
        steps = StepsToRun();
        std::printf("page stress: seed %u, %d steps\n", seed, steps);
        std::fflush(stdout);
        marker = "kvtescape" + std::to_string(GetCurrentProcessId());
        const std::string stem = GameHostTest::UniqueProduct("st");
        const char* const games[] = {
            "activate_fire=Ev|x\nactivate_times=3\nactivate_exit=Code\n",
            "init_pending=1\nstep.1=0,0,0,0.25\nstep.2=0,0,0,0.5\nstep_fire=Step|one\n"
            "exit_fire=Bye|z\n",
            "init_result=7\n"};
        // The pages share their products, so that two controls often run the
        // one library of a product's game, whose state (the sample game keeps
        // one per loaded library) calls back with the host value of whichever
        // control started it last, also after that control is gone.
        for (int i = 0; i < 3; ++i) {
            products.push_back(stem + static_cast<char>('a' + i));
            folders.push_back(GameHostTest::ProductFolder(products.back()));
        }
        // The first product's files come from the update servers; publishing
        // starts its data folder afresh.
        std::string error;
        ASSERT_TRUE(published.Publish("product " + products[0] + "\n" + kManifestFiles,
                                      {{"a.txt", "alpha"}, {"b.txt", std::string(5000, 'b')}}, 2,
                                      &error))
            << error;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(GameHostTest::InstallSampleGame(folders[i], "game", games[i]));
        products.push_back(stem + "nogame");
        folders.push_back(GameHostTest::ProductFolder(products.back()));
        BuildTexts();
        for (Page& page : pages) {
            page.container = new TestContainer(true);
            page.sink = new RecordingSink(kvtplayer::kEventIid);
            Page* self = &page;
            page.sink->onEvent = [this, self](DISPID) { OnEvent(*self); };
        }
        char current[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, current);
        startFolder = current;
    }

    void TearDown() override
    {
        SetCurrentDirectoryA(startFolder.c_str());
        for (const std::string& folder : folders)
            GameHostTest::RemoveFolder(folder);
        for (Page& page : pages) {
            delete page.container;
            delete page.sink;
        }
        PageFixture::TearDown();
    }

    // ---- The texts a page sends

    void BuildTexts()
    {
        const std::string escape = "..\\..\\..\\" + marker;
        texts = {"", "data\\a.txt", "res/group/b.bin", "a;b;", std::string(5000, 'n'),
                 std::string(70000, 'h'), escape + ".txt", "..\\" + marker + "\\x",
                 "C:\\" + marker + ".txt", "\\\\127.0.0.1\\share\\" + marker, "/" + marker,
                 marker + "/../../..", "\xe9\xe8 text", "kernel32.dll", "nosuch.dll", "NUL",
                 "CON\\x", "%s%s%n", "default", "Login=success"};
        hostileProducts = {"",         escape,    "a/b" + marker, "C:" + marker, "NUL",
                           "x*y?<>|",  "..",      ".",            std::string(4000, 'p'),
                           "\xe9\xe8"};
    }

    BSTR TextBstr()
    {
        if (Chance(5))
            return nullptr;  // a null string is the empty text
        const std::string text =
            Chance(40) ? kPublishedNames[Pick(sizeof kPublishedNames / sizeof kPublishedNames[0])]
                       : texts[Pick(texts.size())];
        std::wstring wide(text.begin(), text.end());
        return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }

    BSTR ProductBstr()
    {
        std::string name;
        if (Chance(80))
            name = products[Pick(products.size())];
        else
            name = hostileProducts[Pick(hostileProducts.size())];
        std::wstring wide(name.begin(), name.end());
        return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }

    // ---- Random choices

    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }
    bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }

    Step PickStep()
    {
        int total = 0;
        for (int weight : kStepWeights)
            total += weight;
        int at = static_cast<int>(Pick(static_cast<size_t>(total)));
        for (int i = 0; i < static_cast<int>(Step::Count); ++i) {
            if (at < kStepWeights[i])
                return static_cast<Step>(i);
            at -= kStepWeights[i];
        }
        return Step::Pump;
    }

    // ---- The page's objects

    // The page's control with a reference of the caller's, or null.
    IDispatch* Control(Page& page)
    {
        if (page.mine) {
            page.mine->AddRef();
            return page.mine;
        }
        IOleObject* object = page.container->Object();
        IDispatch* control = nullptr;
        if (object)
            object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control));
        return control;
    }

    IOleObject* Object(Page& page)
    {
        IDispatch* control = Control(page);
        IOleObject* object = nullptr;
        if (control) {
            control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
            control->Release();
        }
        return object;
    }

    bool Empty(const Page& page) const { return !page.mine && !page.container->Object(); }

    void ReleaseMine(Page& page)
    {
        IDispatch* mine = page.mine;
        page.mine = nullptr;
        if (mine)
            mine->Release();
    }

    // What a page does to the control from inside one of its events.
    void OnEvent(Page& page)
    {
        ++eventsHeard;
        if (!page.armed)
            return;
        page.armed = false;
        ++destroyedInEvents;
        DestroyNow(page, page.armedWay);
    }

    void DestroyNow(Page& page, Destroy way)
    {
        IDispatch* control = Control(page);
        if (!control)
            return;
        EndControl(way, control, *page.container, page.mine);
        control->Release();
    }

    // ---- Script calls

    VARIANT ValidArgument(ScriptType type, bool productName)
    {
        VARIANT v;
        VariantInit(&v);
        static const ULONG kNumbers[] = {0, 1, 2, 5, 0x41, 0x73, 0x74, 0x7A, 260, 0x7FFFFFFF, 0xFFFFFFFF};
        static const LONG kSigned[] = {0, 1, -1, 3, INT_MIN, INT_MAX};
        switch (type) {
        case ScriptType::Bool:
            V_VT(&v) = VT_BOOL;
            V_BOOL(&v) = Chance(50) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case ScriptType::UInt32:
            V_VT(&v) = VT_UI4;
            V_UI4(&v) = Chance(80) ? kNumbers[Pick(sizeof kNumbers / sizeof kNumbers[0])]
                                   : static_cast<ULONG>(random());
            break;
        case ScriptType::Int32:
            V_VT(&v) = VT_I4;
            V_I4(&v) = kSigned[Pick(sizeof kSigned / sizeof kSigned[0])];
            break;
        default:
            V_VT(&v) = VT_BSTR;
            V_BSTR(&v) = productName ? ProductBstr() : TextBstr();
            break;
        }
        return v;
    }

    VARIANT HostileArgument()
    {
        VARIANT v;
        VariantInit(&v);
        switch (Pick(7)) {
        case 0:
            break;  // VT_EMPTY
        case 1:
            V_VT(&v) = VT_NULL;
            break;
        case 2:
            V_VT(&v) = VT_R8;
            V_R8(&v) = std::nan("");
            break;
        case 3:
            V_VT(&v) = VT_R8;
            V_R8(&v) = 1e300;
            break;
        case 4:
            V_VT(&v) = VT_BSTR;
            V_BSTR(&v) = SysAllocString(L"not a number");
            break;
        case 5:
            V_VT(&v) = VT_DISPATCH;
            V_DISPATCH(&v) = nullptr;
            break;
        default:
            V_VT(&v) = VT_I4;
            V_I4(&v) = -5;
            break;
        }
        return v;
    }

    // One call through IDispatch::Invoke; whether it answered as it should.
    void Script(Page& page)
    {
        IDispatch* control = Control(page);
        if (!control)
            return;
        DISPID dispid;
        if (Chance(8)) {
            static const DISPID kStrangers[] = {0, -1, 46, 47, 1000, DISPID_VALUE, DISPID_NEWENUM};
            dispid = kStrangers[Pick(sizeof kStrangers / sizeof kStrangers[0])];
        } else if (Chance(35)) {
            // Naming a product, updating it and starting its game, more
            // often than the rest, so that updates run and games start and
            // stop throughout.
            static const DISPID kGameMethods[] = {15, 15, 15, 17, 17, 19, 33, 35, 25, 25, 25, 29, 28, 26};
            dispid = kGameMethods[Pick(sizeof kGameMethods / sizeof kGameMethods[0])];
        } else {
            dispid = static_cast<DISPID>(1 + Pick(kScriptMethodCount));
        }
        const ScriptMethod* method = FindScriptMethod(dispid);
        int count = method ? method->parameterCount : static_cast<int>(Pick(3));
        enum { Valid, WrongType, TooFew, TooMany } mode = Valid;
        int roll = static_cast<int>(Pick(100));
        if (roll >= 92)
            mode = TooMany;
        else if (roll >= 85 && count > 0)
            mode = TooFew;
        else if (roll >= 75 && count > 0)
            mode = WrongType;
        std::vector<VARIANT> args;
        int given = mode == TooFew ? static_cast<int>(Pick(static_cast<size_t>(count)))
                                   : mode == TooMany ? count + 1 : count;
        for (int i = 0; i < given; ++i) {
            ScriptType type = method && i < count ? method->parameters[i] : ScriptType::UInt32;
            bool hostile = mode == WrongType && (i == count - 1 || Chance(30));
            args.push_back(hostile ? HostileArgument() : ValidArgument(type, dispid == 15 && i == 0));
        }
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                             static_cast<UINT>(reversed.size()), 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception = {};
        UINT argError = 0;
        HRESULT hr = control->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT,
                                     Chance(90) ? DISPATCH_METHOD : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                     &params, &result, &exception, &argError);
        ++calls;
        ++answers[hr];
        if (dispid == 15 && hr == S_OK && V_VT(&result) == VT_BOOL && V_BOOL(&result))
            ++productsNamed;
        if (method && mode == Valid) {
            EXPECT_EQ(hr, S_OK) << "method " << dispid << " at step " << stepNumber;
            EXPECT_EQ(V_VT(&result), ResultType(method->result)) << "method " << dispid;
        }
        if (!method) {
            EXPECT_TRUE(FAILED(hr)) << "dispid " << dispid;
        }
        VariantClear(&result);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        for (VARIANT& v : args)
            VariantClear(&v);
        control->Release();
    }

    static VARTYPE ResultType(ScriptType type)
    {
        switch (type) {
        case ScriptType::Bool: return VT_BOOL;
        case ScriptType::UInt32: return VT_UI4;
        case ScriptType::Int32: return VT_I4;
        case ScriptType::Float: return VT_R4;
        default: return VT_BSTR;
        }
    }

    // ---- Lifecycle steps

    void Run(Step step, Page& page)
    {
        switch (step) {
        case Step::Create:
            if (Empty(page)) {
                page.mine = CreateControl();
                ASSERT_NE(page.mine, nullptr);
                if (Chance(90)) {
                    EXPECT_TRUE(Advise(page.mine, page.sink));
                }
            }
            break;
        case Step::Site:
            if (page.mine && !page.container->Object()) {
                page.container->Site(page.mine);
            } else if (IOleObject* object = page.container->Object()) {
                // Sited again, after its site was removed (or again as it is).
                object->SetClientSite(page.container);
            }
            break;
        case Step::Activate:
            if (IOleObject* object = Object(page)) {
                RECT area = {10, 10, 210, 110};
                object->DoVerb(Chance(50) ? OLEIVERB_UIACTIVATE : OLEIVERB_INPLACEACTIVATE, nullptr,
                               page.container, 0, page.container->Window(), &area);
                object->Release();
            }
            break;
        case Step::Deactivate:
            if (IDispatch* control = Control(page)) {
                IOleInPlaceObject* inPlace = nullptr;
                if (SUCCEEDED(control->QueryInterface(IID_IOleInPlaceObject,
                                                      reinterpret_cast<void**>(&inPlace)))) {
                    if (Chance(60))
                        inPlace->UIDeactivate();
                    else
                        inPlace->InPlaceDeactivate();
                    inPlace->Release();
                }
                control->Release();
            }
            break;
        case Step::Click:
        case Step::Key:
        case Step::CloseMessage:
        case Step::DestroyMessage:
            WindowStep(step, page);
            break;
        case Step::ContainerClose:
            if (IOleObject* object = Object(page)) {
                object->Close(OLECLOSE_NOSAVE);
                object->Release();
            }
            break;
        case Step::Unsite:
            if (IOleObject* object = Object(page)) {
                object->SetClientSite(nullptr);
                object->Release();
            }
            break;
        case Step::ReleaseMine:
            ReleaseMine(page);
            break;
        case Step::ForgetContainer:
            page.container->Forget();
            break;
        case Step::RemoveElement:
            page.container->Unsite();
            ReleaseMine(page);
            break;
        case Step::ArmDestroyInEvent:
            page.armed = true;
            page.armedWay = static_cast<Destroy>(Pick(static_cast<size_t>(Destroy::Count)));
            break;
        case Step::Script:
            Script(page);
            break;
        default:
            Pump(static_cast<DWORD>(Pick(20)));
            break;
        }
    }

    // The browser's message loop for ms milliseconds.
    void Pump(DWORD ms)
    {
        DWORD until = GetTickCount() + ms;
        // The timers of three controls with a period of 0 ms can keep the
        // queue from ever running empty: the time bounds each message.
        do {
            MSG msg;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            } else {
                Sleep(1);
            }
        } while (static_cast<LONG>(GetTickCount() - until) < 0);
    }

    void WindowStep(Step step, Page& page)
    {
        IDispatch* control = Control(page);
        HWND window = control ? WindowOf(control) : nullptr;
        if (control)
            control->Release();
        if (step == Step::Key) {
            // Keys go to whatever has the keyboard; the hook decides.
            static const WPARAM kKeys[] = {VK_F5, 'R', 'A', VK_BACK, VK_TAB, VK_F11, VK_F4, VK_SHIFT, VK_LEFT};
            HWND target = window && Chance(70) ? window : page.container->Window();
            PostMessageW(target, Chance(50) ? WM_KEYDOWN : WM_KEYUP, kKeys[Pick(sizeof kKeys / sizeof kKeys[0])], 0);
            Pump(5);
            return;
        }
        if (!window)
            return;
        switch (step) {
        case Step::Click:
            PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
            PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
            Pump(5);
            break;
        case Step::CloseMessage:
            SendMessageW(window, WM_CLOSE, 0, 0);
            break;
        default:
            SendMessageW(window, WM_DESTROY, 0, 0);
            break;
        }
    }

    // ---- Names that escaped the data folders

    bool InsideDataFolder(const std::string& path) const
    {
        for (const std::string& folder : folders) {
            if (_strnicmp(path.c_str(), folder.c_str(), folder.size()) == 0)
                return true;
        }
        return false;
    }

    void FindEscapes(const std::string& folder, int depth, std::vector<std::string>* found) const
    {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + name;
            if (name.find(marker) != std::string::npos && !InsideDataFolder(path))
                found->push_back(path);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth > 0)
                FindEscapes(path + "\\", depth - 1, found);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }

    std::vector<std::string> Escapes() const
    {
        std::vector<std::string> found;
        const std::string local = GameHostTest::LocalAppData();
        // The data root and the folders above it, the program's and the
        // starting folder, the root of the drive.
        FindEscapes(local, 3, &found);
        FindEscapes(local + "..\\", 1, &found);
        FindEscapes(GameHostTest::ProgramFolder(), 1, &found);
        FindEscapes(startFolder + "\\", 1, &found);
        FindEscapes("C:\\", 1, &found);
        return found;
    }

    unsigned seed = 0;
    int steps = 0;
    int stepNumber = 0;
    std::mt19937 random;
    std::string marker;
    std::string startFolder;
    std::vector<std::string> products;
    std::vector<std::string> folders;
    std::vector<std::string> texts;
    std::vector<std::string> hostileProducts;
    LoopbackProduct published;
    Page pages[kPages];
    int calls = 0;
    int productsNamed = 0;
    int eventsHeard = 0;
    int destroyedInEvents = 0;
    std::map<HRESULT, int> answers;
};

} // namespace

TEST_F(PageStress, RandomPageStepsAndCallsLeaveNothingBehind)
{
    DWORD slowest = 0;
    Step slowestStep = Step::Pump;
    std::map<int, int> stepCounts;
    int timesEmpty = 0;
    for (stepNumber = 0; stepNumber < steps; ++stepNumber) {
        random.seed(StepSeed(seed, static_cast<uint32_t>(stepNumber)));
        Page& page = pages[Pick(kPages)];
        Step step = PickStep();
        ++stepCounts[static_cast<int>(step)];
        if (Tracing()) {
            std::printf("step %d: %s on page %d\n", stepNumber, kStepNames[static_cast<int>(step)],
                        static_cast<int>(&page - pages));
            std::fflush(stdout);
        }
        DWORD began = GetTickCount();
        Run(step, page);
        DWORD took = GetTickCount() - began;
        if (took > slowest) {
            slowest = took;
            slowestStep = step;
        }
        ASSERT_LT(took, kStuckStepMs) << kStepNames[static_cast<int>(step)] << " at step " << stepNumber
                                      << " of seed " << seed;
        if (HasFatalFailure() || HasFailure()) {
            FAIL() << "seed " << seed << ", step " << stepNumber << " ("
                   << kStepNames[static_cast<int>(step)] << "); KVTPLAYER_STRESS_SEED=" << seed
                   << " plays the same steps again, KVTPLAYER_STRESS_TRACE=1 prints each";
        }
        bool allEmpty = true;
        for (const Page& each : pages)
            allEmpty = allEmpty && Empty(each);
        if (allEmpty && step != Step::Create) {
            ++timesEmpty;
            // A game let go of while its code was on the stack (a control
            // ended inside the game's own event) is finished from this loop
            // once that code has returned; until then it holds the library.
            ASSERT_TRUE(LibraryCanUnload(kStuckStepMs))
                << "no control left, yet the library stays busy, at step " << stepNumber
                << " of seed " << seed;
        }
    }
    for (Page& page : pages) {
        page.armed = false;
        page.container->Unsite();
        ReleaseMine(page);
    }
    EXPECT_TRUE(LibraryCanUnload()) << "an object or a thread of the library is still there";
    for (const Page& page : pages)
        EXPECT_EQ(page.sink->References(), 1);
    std::vector<std::string> escapes = Escapes();
    EXPECT_TRUE(escapes.empty()) << escapes.front();
    std::printf("page stress: %d products named, games started %d times\n", productsNamed,
                pages[0].sink->calls[11] + pages[1].sink->calls[11] + pages[2].sink->calls[11]);
    std::printf("page stress: %d calls, %d events, %d controls let go from inside an event, "
                "%d times no control, slowest step %lu ms (%s)\n",
                calls, eventsHeard, destroyedInEvents, timesEmpty, static_cast<unsigned long>(slowest),
                kStepNames[static_cast<int>(slowestStep)]);
    std::string heard;
    int updateEvents = 0;
    for (int event = 1; event <= kScriptEventCount; ++event) {
        int times = 0;
        for (const Page& page : pages)
            times += page.sink->calls[event];
        heard += " " + std::to_string(event) + ":" + std::to_string(times);
        // From OnReadyForUpdate to OnUpdateSpeedChanged: what an update of
        // the published product fires.
        if (event >= 3 && event <= 10)
            updateEvents += times;
    }
    std::printf("page stress: events heard (number:times)%s\n", heard.c_str());
    for (const auto& answer : answers)
        std::printf("page stress: answer 0x%08lx %d times\n", static_cast<unsigned long>(answer.first),
                    answer.second);
    std::fflush(stdout);
    EXPECT_GT(destroyedInEvents, 0);
    EXPECT_GT(updateEvents, 0) << "the published product was never updated";
}
