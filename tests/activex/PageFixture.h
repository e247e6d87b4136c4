// The built test library kvtplayer_test.ocx as a page's browser meets it:
// loaded as a library, controls made by its class factory and sited in our
// test container, driven through IDispatch, the library asked whether it can
// be unloaded. Its game host is the real one on the real file system (whose
// update servers are on 127.0.0.1), with its own threads.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ActivexTestSupport.h"
#include "ControlFixture.h"
#include "DispatchCalls.h"
#include "GameHostTestSupport.h"
#include "KvtplayerIds.h"
#include "TestContainer.h"

namespace activex_test {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFunction)();

// What a browser calls of a loaded control library.
struct ControlLibrary {
    explicit ControlLibrary(HMODULE module)
        : getClassObject(reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(
              module ? GetProcAddress(module, "DllGetClassObject") : nullptr))),
          canUnloadNow(reinterpret_cast<CanUnloadNowFunction>(reinterpret_cast<void*>(
              module ? GetProcAddress(module, "DllCanUnloadNow") : nullptr)))
    {
    }

    bool HasEntryPoints() const { return getClassObject && canUnloadNow; }

    // A new control from the library's class factory, or null.
    IDispatch* CreateControl() const
    {
        IClassFactory* factory = nullptr;
        if (FAILED(getClassObject(kvtplayer::kControlClsid, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory))))
            return nullptr;
        IDispatch* control = nullptr;
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control));
        factory->Release();
        return control;
    }

    // Whether the library can go, after its threads had up to timeoutMs to
    // end (they end while their owner releases them; this only bounds a
    // failure).
    bool CanUnloadWithin(DWORD timeoutMs) const
    {
        return PumpUntil([this] { return canUnloadNow() == S_OK; }, timeoutMs);
    }

    GetClassObjectFunction getClassObject;
    CanUnloadNowFunction canUnloadNow;
};

// Connects sink to the control's events; false when that failed.
inline bool AdviseEvents(IDispatch* control, IDispatch* sink, DWORD* cookie = nullptr)
{
    IConnectionPointContainer* points = nullptr;
    if (FAILED(control->QueryInterface(IID_IConnectionPointContainer,
                                       reinterpret_cast<void**>(&points))))
        return false;
    IConnectionPoint* point = nullptr;
    HRESULT hr = points->FindConnectionPoint(kvtplayer::kEventIid, &point);
    points->Release();
    if (FAILED(hr))
        return false;
    DWORD ignored = 0;
    hr = point->Advise(sink, cookie ? cookie : &ignored);
    point->Release();
    return SUCCEEDED(hr);
}

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        OleInitialize(nullptr);
        library = ControlModule();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(entries.HasEntryPoints());
        ASSERT_EQ(canUnloadNow(), S_OK) << "a control of another test is still alive";
    }

    void TearDown() override { OleUninitialize(); }

    IDispatch* CreateControl() { return entries.CreateControl(); }
    HRESULT canUnloadNow() { return entries.canUnloadNow(); }

    static bool Advise(IDispatch* control, IDispatch* sink, DWORD* cookie = nullptr)
    {
        return AdviseEvents(control, sink, cookie);
    }

    // The control's window, null when it has none.
    static HWND WindowOf(IUnknown* control)
    {
        IOleWindow* window = nullptr;
        if (FAILED(control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window))))
            return nullptr;
        HWND handle = nullptr;
        window->GetWindow(&handle);
        window->Release();
        return handle;
    }

    bool LibraryCanUnload(DWORD timeoutMs = 5000) { return entries.CanUnloadWithin(timeoutMs); }

    HMODULE library = nullptr;
    ControlLibrary entries{ControlModule()};
};

} // namespace activex_test
