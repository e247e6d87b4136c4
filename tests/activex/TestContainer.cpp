/*
 * Implements the test container and the recording event sink. The container registers its window
 * class and creates a top-level window it owns. Site takes the control's IOleObject, makes itself
 * the view's advise sink and then its client site. Unsite closes the control, removes the site and
 * advise, and releases it. One object answers as client site, in-place site, frame and advise
 * sink. The sink turns each Invoke into a text entry, its text arguments and a per-identifier
 * count, and then runs the optional handler.
 */
#include "TestContainer.h"

namespace activex_test {

namespace {

const wchar_t kContainerClass[] = L"ActivexTestContainer";

void RegisterContainerClass()
{
    WNDCLASSW wc = {};
    // The class is registered once per process: a later container finds it here and returns.
    if (GetClassInfoW(GetModuleHandleW(nullptr), kContainerClass, &wc))
        return;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kContainerClass;
    RegisterClassW(&wc);
}

} // namespace

TestContainer::TestContainer(bool allowInPlace) : allowInPlace(allowInPlace)
{
    RegisterContainerClass();
    window = CreateWindowExW(0, kContainerClass, L"container", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                             300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

TestContainer::~TestContainer()
{
    Unsite();
    if (window)
        DestroyWindow(window);
}

bool TestContainer::Site(IUnknown* control)
{
    // The IOleObject reference taken here is the container's own, held in object until Unsite or
    // Forget releases it.
    if (FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))))
        return false;
    IViewObject* view = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) {
        view->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink*>(this));
        view->Release();
    }
    return SUCCEEDED(object->SetClientSite(static_cast<IOleClientSite*>(this)));
}

void TestContainer::Unsite()
{
    if (!object)
        return;
    // Clearing object before Close means a call that reenters Unsite or Forget during Close finds
    // nothing and returns, so the control is released once.
    IOleObject* closing = object;
    object = nullptr;
    closing->Close(OLECLOSE_NOSAVE);
    closing->SetClientSite(nullptr);
    IViewObject* view = nullptr;
    if (SUCCEEDED(closing->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) {
        view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
        view->Release();
    }
    closing->Release();
}

void TestContainer::Forget()
{
    if (!object)
        return;
    // Unlike Unsite, nothing is closed and the site is not removed, so the control keeps its
    // pointer to this container.
    IOleObject* forgotten = object;
    object = nullptr;
    forgotten->Release();
}

STDMETHODIMP TestContainer::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Each interface identifier maps to the base that declares it, which keeps the casts
    // unambiguous; no reference is added because the container counts none.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *out = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
        *out = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceFrame) || IsEqualIID(iid, IID_IOleInPlaceUIWindow))
        *out = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(iid, IID_IAdviseSink))
        *out = static_cast<IAdviseSink*>(this);
    return *out ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP TestContainer::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TestContainer::GetContainer(IOleContainer** container)
{
    if (container)
        *container = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TestContainer::GetWindow(HWND* handle)
{
    if (!handle)
        return E_POINTER;
    *handle = window;
    return S_OK;
}

STDMETHODIMP TestContainer::OnInPlaceActivate()
{
    ++inPlaceActivations;
    return S_OK;
}

STDMETHODIMP TestContainer::OnUIActivate()
{
    ++uiActivations;
    return S_OK;
}

STDMETHODIMP TestContainer::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO info)
{
    if (frame) {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // Follows the out-parameter rule of COM, though AddRef here only returns a constant.
        AddRef();
    }
    if (doc)
        *doc = nullptr;
    // The control gets the same 200 by 100 rectangle at (10, 10) in the container window as both
    // position and clip.
    RECT area = {10, 10, 210, 110};
    if (position)
        *position = area;
    if (clip)
        *clip = area;
    if (info) {
        info->fMDIApp = FALSE;
        info->hwndFrame = window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}

STDMETHODIMP TestContainer::SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR)
{
    activeObject = active;
    return S_OK;
}

STDMETHODIMP RecordingSink::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Both IDispatch and the event interface given at construction are accepted, so a connection
    // point asking for either gets this sink.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, eventIid)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP RecordingSink::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

STDMETHODIMP RecordingSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT*, EXCEPINFO*, UINT*)
{
    std::wstring event = std::to_wstring(dispid);
    // The arguments arrive last to first: the first one is the last entry.
    if (params && params->cArgs > 0 && V_VT(&params->rgvarg[params->cArgs - 1]) == VT_BSTR) {
        BSTR text = V_BSTR(&params->rgvarg[params->cArgs - 1]);
        event += L"(" + std::wstring(text ? text : L"") + L")";
    }
    events.push_back(event);
    std::vector<std::wstring> eventTexts;
    // Counting down from cArgs to 1 walks rgvarg from last to first, giving declaration order;
    // arguments that are not text are skipped, so (text "a", number, text "b") gives {"a", "b"}.
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) {
        const VARIANT& arg = params->rgvarg[i - 1];
        if (V_VT(&arg) == VT_BSTR)
            eventTexts.push_back(V_BSTR(&arg) ? V_BSTR(&arg) : L"");
    }
    texts.push_back(eventTexts);
    // Only identifiers 0 to 31 have a counter; any other one shows only in events, last and total.
    if (dispid >= 0 && dispid < 32)
        ++calls[dispid];
    last = dispid;
    ++total;
    // The handler runs after recording, so it already sees this event counted.
    if (onEvent)
        onEvent(dispid);
    return S_OK;
}

} // namespace activex_test
