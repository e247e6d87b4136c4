/*
 * A COM control that carries its OLE interfaces on one object. Calls go through the type library
 * for IDispatch, the control activates in place inside a child window, draws through IViewObject2,
 * stores a fixed 12-byte state on every persistence medium, and keeps one connection point for its
 * events. The control-specific work is called out to InvokeMethod, OnDraw, WindowProc,
 * OnLastRelease, QueryExtraInterface, GetPropPageIDs and PreTranslateMessage. Entry points that
 * can run container or script code hold the object with a SelfHold. When only those holds remain,
 * Release ends the control early: sinks are unadvised and OnLastRelease runs, and the memory goes
 * when the last hold returns. A client site must be set before any activating verb. The window is
 * tied to the object from WM_NCCREATE to WM_NCDESTROY.
 */
#include "OleControl.h"

#include <olectl.h>

#include <string>

#include "ComModule.h"
#include "ComEnumerator.h"
#include "DispatchArguments.h"
#include "WindowMessages.h"

namespace comcontrol {

namespace {

// One window class name serves every control created from this module.
const wchar_t kWindowClass[] = L"ComControlWindow";
const DWORD kStateVersion = 0x00010000;
// The state layout is bytes 0-3 for the version, 4-7 for the extent width and 8-11 for the extent
// height. LoadState and StoreState use the same offsets.
const ULONG kStateSize = 12;  // version, extent width, extent height
const wchar_t kContentsStream[] = L"Contents";

// Default size of a new control: 100 x 50 pixels at 96 dots per inch, in
// HIMETRIC units as containers expect.
const LONG kDefaultWidth = 2646;
// Worked out: 100 px / 96 = 1.0417 in = 26.458 mm = 2645.8 hundredths of a millimetre, which
// rounds to 2646. Likewise 50 px gives 1322.9, which rounds to 1323.
const LONG kDefaultHeight = 1323;

// The class is registered only once per module. Later calls find it through GetClassInfoExW and
// return, so the procedure given on the first call stays in force.
void RegisterWindowClass(WNDPROC procedure)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(ComModule::Instance(), kWindowClass, &wc))
        return;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.hInstance = ComModule::Instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
}

// The field is cleared before Release, so code reached from inside that Release finds a null
// field, not a pointer that is being freed.
template <typename T> void ReleaseAndClear(T*& pointer)
{
    if (pointer) {
        T* old = pointer;
        pointer = nullptr;
        old->Release();
    }
}

// The copy is allocated with the COM task allocator, so the receiver frees it with CoTaskMemFree.
// It returns null when out of memory.
LPOLESTR CoTaskString(const wchar_t* text)
{
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    LPOLESTR copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy)
        memcpy(copy, text, bytes);
    return copy;
}

} // namespace

// The connection point gets this object as its owner, so references on the point count on the
// control. ObjectCreated here pairs with ObjectDestroyed in the destructor.
OleControl::OleControl(const ControlClass& controlClass)
    : controlClass(controlClass), events(this, controlClass.eventIid)
{
    extent.cx = kDefaultWidth;
    extent.cy = kDefaultHeight;
    ComModule::ObjectCreated();
}

// The window goes first so that no more messages reach the object, then the event sinks, then the
// in-place site pointers, then the other held interfaces. Release has set the count to 1, so
// AddRef and Release calls made during this teardown do not delete the object a second time.
OleControl::~OleControl()
{
    DestroyControlWindow();
    events.UnadviseAll();
    ReleaseInPlaceSite();
    ReleaseAndClear(viewSink);
    ReleaseAndClear(adviseHolder);
    ReleaseAndClear(clientSite);
    ReleaseAndClear(dispatchInfo);
    ReleaseAndClear(typeLibrary);
    ComModule::ObjectDestroyed();
}

// This asks the object's own QueryInterface, so extra interfaces from QueryExtraInterface count
// too. The reference found is given straight back.
bool OleControl::ImplementsInterface(REFIID iid)
{
    IUnknown* found = nullptr;
    if (FAILED(QueryInterface(iid, reinterpret_cast<void**>(&found))) || !found)
        return false;
    found->Release();
    return true;
}

// ---- IUnknown

STDMETHODIMP OleControl::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IUnknown* found = nullptr;
    // IUnknown is always answered with the IDispatch pointer, so comparing IUnknown pointers to
    // test identity gives the same address every time.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, controlClass.dispatchIid))
        found = static_cast<IDispatch*>(this);
    else if (IsEqualIID(iid, IID_IOleObject))
        found = static_cast<IOleObject*>(this);
    else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject))
        found = static_cast<IOleInPlaceObject*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject))
        found = static_cast<IOleInPlaceActiveObject*>(this);
    else if (IsEqualIID(iid, IID_IOleControl))
        found = static_cast<IOleControl*>(this);
    else if (IsEqualIID(iid, IID_IViewObject) || IsEqualIID(iid, IID_IViewObject2))
        found = static_cast<IViewObject2*>(this);
    else if (IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IPersistStreamInit))
        found = static_cast<IPersistStreamInit*>(this);
    else if (IsEqualIID(iid, IID_IPersistPropertyBag))
        found = static_cast<IPersistPropertyBag*>(this);
    else if (IsEqualIID(iid, IID_IPersistStorage))
        found = static_cast<IPersistStorage*>(this);
    else if (IsEqualIID(iid, IID_IPersistMemory))
        found = static_cast<IPersistMemory*>(this);
    else if (IsEqualIID(iid, IID_IConnectionPointContainer))
        found = static_cast<IConnectionPointContainer*>(this);
    else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2))
        found = static_cast<IProvideClassInfo2*>(this);
    else if (IsEqualIID(iid, IID_ISpecifyPropertyPages))
        found = static_cast<ISpecifyPropertyPages*>(this);
    else
        found = QueryExtraInterface(iid);
    // The AddRef below is the only reference taken, including for pointers that
    // QueryExtraInterface returned.
    if (!found)
        return E_NOINTERFACE;
    found->AddRef();
    *object = found;
    return S_OK;
}

STDMETHODIMP_(ULONG) OleControl::AddRef() { return InterlockedIncrement(&references); }

STDMETHODIMP_(ULONG) OleControl::Release()
{
    LONG left = InterlockedDecrement(&references);
    if (left == 0) {
        // Keep the object alive while its destructor releases what may call
        // back into it.
        references = 1;
        // The count was set back to 1 on the line above so that calls made while the destructor
        // runs cannot reach zero again.
        delete this;
    } else if (left == selfHolds && !released) {
        // Only the control's own frames hold it: the page and the container
        // have let it go from inside a call, a message or an event. It ends
        // now, as far as they can tell; its memory goes when those frames
        // have returned.
        released = true;
        events.UnadviseAll();
        OnLastRelease();
    }
    return static_cast<ULONG>(left);
}

// selfHolds is raised before the AddRef, and it counts only the holds on the stack, not the
// container's references.
OleControl::SelfHold::SelfHold(OleControl* control) : control(control)
{
    InterlockedIncrement(&control->selfHolds);
    control->AddRef();
}

// The hold is uncounted before its Release, so the comparison in Release measures the new count
// against the holds that are still on the stack.
OleControl::SelfHold::~SelfHold()
{
    InterlockedDecrement(&control->selfHolds);
    control->Release();
}

// ---- IDispatch

HRESULT OleControl::GetTypeLib(LCID lcid, ITypeLib** library)
{
    // The registered type library is tried first, by libid and version. Failing that, the module's
    // own file is loaded without registering it.
    HRESULT hr = LoadRegTypeLib(controlClass.libid, controlClass.libMajor, controlClass.libMinor,
                                lcid, library);
    if (SUCCEEDED(hr))
        return hr;
    // Not registered (or registered elsewhere): the library's own resource.
    return LoadTypeLibEx(ComModule::ModulePath().c_str(), REGKIND_NONE, library);
}

// On first success the type library and the dispatch type info are cached in fields. Later calls
// only add a reference to the cached info. After a failure the caches stay null, so the next call
// tries again.
HRESULT OleControl::DispatchTypeInfo(ITypeInfo** info)
{
    *info = nullptr;
    if (!dispatchInfo) {
        if (!typeLibrary) {
            HRESULT hr = GetTypeLib(LOCALE_SYSTEM_DEFAULT, &typeLibrary);
            if (FAILED(hr))
                return hr;
        }
        HRESULT hr = typeLibrary->GetTypeInfoOfGuid(controlClass.dispatchIid, &dispatchInfo);
        if (FAILED(hr))
            return hr;
    }
    *info = dispatchInfo;
    dispatchInfo->AddRef();
    return S_OK;
}

STDMETHODIMP OleControl::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP OleControl::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // Only one type info exists, at index 0.
    if (index != 0)
        return DISP_E_BADINDEX;
    return DispatchTypeInfo(info);
}

STDMETHODIMP OleControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                       DISPID* ids)
{
    // IDispatch reserves this argument, so only IID_NULL is accepted.
    if (!IsEqualIID(iid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids)
        return E_POINTER;
    ITypeInfo* info = nullptr;
    HRESULT hr = DispatchTypeInfo(&info);
    if (FAILED(hr))
        return hr;
    hr = info->GetIDsOfNames(names, count, ids);
    info->Release();
    return hr;
}

STDMETHODIMP OleControl::Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags,
                                DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                UINT* argError)
{
    if (!IsEqualIID(iid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = DispatchTypeInfo(&info);
    if (FAILED(hr))
        return hr;
    DispatchArguments args;
    // The arguments are converted by the type info for this dispid before the method runs. A
    // failure returns without calling InvokeMethod.
    hr = args.Convert(info, dispid, flags, params, argError);
    info->Release();
    if (FAILED(hr))
        return hr;
    VARIANT value;
    VariantInit(&value);
    // A script may call a method from inside one of its events: keep the
    // object alive for the whole call.
    {
        SelfHold self(this);
        hr = InvokeMethod(dispid, args.Values(), args.Count(), &value);
    }
    // On success, ownership of the value passes to the caller. When the call failed or the caller
    // passed no result, the value is cleared so that nothing it holds is leaked.
    if (SUCCEEDED(hr) && result)
        *result = value;
    else
        VariantClear(&value);
    return hr;
}

// ---- IOleObject

STDMETHODIMP OleControl::SetClientSite(IOleClientSite* site)
{
    // The new site gets its reference before the old one is released, so passing the same site
    // twice does not free it. OnSetClientSite runs afterwards, for a null site as well.
    SelfHold self(this);
    if (site)
        site->AddRef();
    IOleClientSite* old = clientSite;
    clientSite = site;
    if (old)
        old->Release();
    OnSetClientSite();
    return S_OK;
}

STDMETHODIMP OleControl::GetClientSite(IOleClientSite** site)
{
    if (!site)
        return E_POINTER;
    *site = clientSite;
    if (clientSite)
        clientSite->AddRef();
    return S_OK;
}

STDMETHODIMP OleControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP OleControl::Close(DWORD saveOption)
{
    SelfHold self(this);
    OnClose(saveOption);
    return S_OK;
}

// The order is: leave the in-place state, then save if asked to and dirty, then tell the advise
// sinks that the object has closed.
void OleControl::OnClose(DWORD saveOption)
{
    InPlaceDeactivate();
    if ((saveOption == OLECLOSE_SAVEIFDIRTY || saveOption == OLECLOSE_PROMPTSAVE) && dirty &&
        clientSite)
        clientSite->SaveObject();
    if (adviseHolder)
        adviseHolder->SendOnClose();
}

STDMETHODIMP OleControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

STDMETHODIMP OleControl::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP OleControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

STDMETHODIMP OleControl::GetClipboardData(DWORD, IDataObject** data)
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP OleControl::DoVerb(LONG verb, LPMSG msg, IOleClientSite*, LONG, HWND parent,
                                LPCRECT)
{
    SelfHold self(this);
    // PRIMARY, SHOW and UIACTIVATE give full UI activation, INPLACEACTIVATE activates without UI,
    // HIDE drops the UI and hides the window, and PROPERTIES opens the pages. Any other negative
    // verb gives E_NOTIMPL, and any other positive verb gives OLEOBJ_S_INVALIDVERB.
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
        return OnActivateInPlace(TRUE, msg);
    case OLEIVERB_INPLACEACTIVATE:
        return OnActivateInPlace(FALSE, msg);
    case OLEIVERB_HIDE:
        UIDeactivate();
        if (window)
            ShowWindow(window, SW_HIDE);
        return S_OK;
    case OLEIVERB_PROPERTIES:
        ShowPropertyPages(parent);
        return S_OK;
    default:
        return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
    }
}

STDMETHODIMP OleControl::EnumVerbs(IEnumOLEVERB** verbs)
{
    if (!verbs)
        return E_POINTER;
    *verbs = nullptr;
    // OLE_S_USEREG asks the container to take the verbs from the registry instead.
    return OLE_S_USEREG;
}

STDMETHODIMP OleControl::Update() { return S_OK; }

STDMETHODIMP OleControl::IsUpToDate() { return S_OK; }

STDMETHODIMP OleControl::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

STDMETHODIMP OleControl::GetUserType(DWORD, LPOLESTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    wchar_t text[256] = {};
    // The name comes from the string resource userTypeNameId. When that resource is missing, the
    // registry is named as the source.
    if (LoadStringW(ComModule::Instance(), controlClass.userTypeNameId, text, 256) <= 0)
        return OLE_S_USEREG;
    *name = CoTaskString(text);
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP OleControl::SetExtent(DWORD aspect, SIZEL* size)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    // The size is kept as given, in HIMETRIC, and the object is marked dirty, so IsDirty and
    // OnClose see the change.
    extent = *size;
    dirty = true;
    return S_OK;
}

STDMETHODIMP OleControl::GetExtent(DWORD aspect, SIZEL* size)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    *size = extent;
    return S_OK;
}

STDMETHODIMP OleControl::Advise(IAdviseSink* sink, DWORD* connection)
{
    if (!connection)
        return E_POINTER;
    *connection = 0;
    // The advise holder is created on the first Advise. Until then Unadvise and EnumAdvise answer
    // with errors.
    if (!adviseHolder && FAILED(CreateOleAdviseHolder(&adviseHolder)))
        return E_OUTOFMEMORY;
    return adviseHolder->Advise(sink, connection);
}

STDMETHODIMP OleControl::Unadvise(DWORD connection)
{
    if (!adviseHolder)
        return OLE_E_NOCONNECTION;
    return adviseHolder->Unadvise(connection);
}

STDMETHODIMP OleControl::EnumAdvise(IEnumSTATDATA** advise)
{
    if (!advise)
        return E_POINTER;
    *advise = nullptr;
    if (!adviseHolder)
        return E_FAIL;
    return adviseHolder->EnumAdvise(advise);
}

STDMETHODIMP OleControl::GetMiscStatus(DWORD, DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = controlClass.miscStatus;
    return S_OK;
}

STDMETHODIMP OleControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IOleWindow

STDMETHODIMP OleControl::GetWindow(HWND* handle)
{
    if (!handle)
        return E_POINTER;
    *handle = window;
    // The handle is null until the first in-place activation creates the window, and again after
    // WM_NCDESTROY.
    return window ? S_OK : E_FAIL;
}

STDMETHODIMP OleControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// ---- In-place activation

HRESULT OleControl::OnActivateInPlace(BOOL uiActivate, MSG*)
{
    // SetClientSite must have been called first; every activating verb ends here.
    if (!clientSite)
        return E_UNEXPECTED;
    // The first activation asks the site for permission, announces the activation and takes the
    // window context. The reference from QueryInterface is kept in inPlaceSite.
    if (!inPlaceActive) {
        IOleInPlaceSite* site = nullptr;
        if (FAILED(clientSite->QueryInterface(IID_IOleInPlaceSite,
                                              reinterpret_cast<void**>(&site))))
            return E_NOINTERFACE;
        if (site->CanInPlaceActivate() != S_OK) {
            site->Release();
            return E_FAIL;
        }
        site->OnInPlaceActivate();
        // These fields are set before the window is made, so that InPlaceDeactivate can undo the
        // activation when creating the window fails.
        inPlaceSite = site;
        inPlaceActive = true;
        HWND parent = nullptr;
        site->GetWindow(&parent);
        RECT position = {}, clip = {};
        OLEINPLACEFRAMEINFO frameInfo = {};
        frameInfo.cb = sizeof(frameInfo);
        // The frame and UI window come back holding references, which ReleaseInPlaceSite gives
        // back.
        site->GetWindowContext(&inPlaceFrame, &inPlaceUiWindow, &position, &clip, &frameInfo);
        if (!window) {
            if (!CreateControlWindow(parent, position, clip)) {
                InPlaceDeactivate();
                return E_FAIL;
            }
        } else {
            if (parent)
                SetParent(window, parent);
            MoveWindow(window, position.left, position.top, position.right - position.left,
                       position.bottom - position.top, TRUE);
        }
        // SW_SHOWNA shows the window without activating it, so the container keeps the focus.
        ShowWindow(window, SW_SHOWNA);
    }
    // UI activation is a separate step, done once until UIDeactivate clears uiActive.
    if (uiActivate && !uiActive) {
        uiActive = true;
        inPlaceSite->OnUIActivate();
        IOleInPlaceActiveObject* active = static_cast<IOleInPlaceActiveObject*>(this);
        if (inPlaceFrame) {
            inPlaceFrame->SetActiveObject(active, nullptr);
            // A null border space means the control asks for no toolbar room.
            inPlaceFrame->SetBorderSpace(nullptr);
        }
        if (inPlaceUiWindow) {
            inPlaceUiWindow->SetActiveObject(active, nullptr);
            inPlaceUiWindow->SetBorderSpace(nullptr);
        }
    }
    return S_OK;
}

// The UI is undone in the reverse order of OnActivateInPlace. Calling this when not UI-active does
// nothing.
STDMETHODIMP OleControl::UIDeactivate()
{
    if (!uiActive)
        return S_OK;
    uiActive = false;
    if (inPlaceUiWindow)
        inPlaceUiWindow->SetActiveObject(nullptr, nullptr);
    if (inPlaceFrame)
        inPlaceFrame->SetActiveObject(nullptr, nullptr);
    if (inPlaceSite)
        inPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

// The UI is dropped first, then the window is hidden but kept, the site is told, and all three
// site pointers are released.
STDMETHODIMP OleControl::InPlaceDeactivate()
{
    if (!inPlaceActive)
        return S_OK;
    UIDeactivate();
    inPlaceActive = false;
    if (window)
        ShowWindow(window, SW_HIDE);
    if (inPlaceSite)
        inPlaceSite->OnInPlaceDeactivate();
    ReleaseInPlaceSite();
    return S_OK;
}

void OleControl::ReleaseInPlaceSite()
{
    ReleaseAndClear(inPlaceUiWindow);
    ReleaseAndClear(inPlaceFrame);
    ReleaseAndClear(inPlaceSite);
}

STDMETHODIMP OleControl::SetObjectRects(LPCRECT position, LPCRECT)
{
    if (!position)
        return E_POINTER;
    if (window)
        MoveWindow(window, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

STDMETHODIMP OleControl::ReactivateAndUndo() { return E_NOTIMPL; }

STDMETHODIMP OleControl::TranslateAccelerator(LPMSG msg)
{
    SelfHold self(this);
    // S_OK tells the container that PreTranslateMessage consumed the message.
    return PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

STDMETHODIMP OleControl::OnFrameWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP OleControl::OnDocWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP OleControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

STDMETHODIMP OleControl::EnableModeless(BOOL) { return S_OK; }

// ---- IOleControl

STDMETHODIMP OleControl::GetControlInfo(CONTROLINFO* info)
{
    if (!info)
        return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP OleControl::OnMnemonic(MSG*) { return S_OK; }

STDMETHODIMP OleControl::OnAmbientPropertyChange(DISPID) { return S_OK; }

// Freezing is counted, so two freezes need two thaws. A thaw at zero is ignored. FireEvent drops
// events while the count is above zero; it does not queue them.
STDMETHODIMP OleControl::FreezeEvents(BOOL freeze)
{
    if (freeze)
        ++eventsFrozen;
    else if (eventsFrozen > 0)
        --eventsFrozen;
    return S_OK;
}

// ---- IViewObject2

STDMETHODIMP OleControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc,
                              LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                              ULONG_PTR)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!drawDc)
        return E_INVALIDARG;
    RECT area = {};
    // The container's bounds are used when given. Otherwise the client area is used, but only
    // while the control is active in a window. Without either, the call fails.
    if (bounds) {
        area.left = bounds->left;
        area.top = bounds->top;
        area.right = bounds->right;
        area.bottom = bounds->bottom;
    } else if (window && inPlaceActive) {
        GetClientRect(window, &area);
    } else {
        return E_INVALIDARG;
    }
    // The game draws here and may raise an event whose sink lets go of the
    // control.
    SelfHold self(this);
    OnDraw(drawDc, area, area);
    return S_OK;
}

STDMETHODIMP OleControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors)
{
    if (colors)
        *colors = nullptr;
    // S_FALSE means the control has no palette to report.
    return S_FALSE;
}

STDMETHODIMP OleControl::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }

STDMETHODIMP OleControl::Unfreeze(DWORD) { return E_NOTIMPL; }

// Only one view sink is kept. A new one replaces the old, with its reference taken before the old
// sink is released, and a null sink clears it.
STDMETHODIMP OleControl::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink)
{
    if (sink)
        sink->AddRef();
    ReleaseAndClear(viewSink);
    viewSink = sink;
    viewAspects = aspects;
    viewAdviseFlags = advf;
    return S_OK;
}

STDMETHODIMP OleControl::GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink)
{
    if (aspects)
        *aspects = viewAspects;
    if (advf)
        *advf = viewAdviseFlags;
    if (sink) {
        *sink = viewSink;
        if (viewSink)
            viewSink->AddRef();
    }
    return S_OK;
}

STDMETHODIMP OleControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size)
{
    return GetExtent(aspect, size);
}

// ---- Persistence: the control keeps no properties, only a version and its
// extent, in the same 12 bytes for every medium.

STDMETHODIMP OleControl::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = controlClass.clsid;
    return S_OK;
}

STDMETHODIMP OleControl::IsDirty() { return dirty ? S_OK : S_FALSE; }

STDMETHODIMP OleControl::InitNew() { return S_OK; }

// At least 12 bytes are needed, and any bytes beyond that are ignored. Example: version 0x00010000
// loads while 0x00020000 is refused. A negative width or height is refused too. On any failure the
// current extent is left as it was.
HRESULT OleControl::LoadState(const BYTE* bytes, ULONG size)
{
    if (!bytes)
        return E_POINTER;
    if (size < kStateSize)
        return E_FAIL;
    DWORD version;
    // memcpy reads the fields without assuming the buffer is aligned.
    memcpy(&version, bytes, 4);
    // Older versions hold the same fields; a newer one is not ours to read.
    if (version > kStateVersion)
        return E_FAIL;
    SIZEL loaded;
    memcpy(&loaded.cx, bytes + 4, 4);
    memcpy(&loaded.cy, bytes + 8, 4);
    if (loaded.cx < 0 || loaded.cy < 0)
        return E_FAIL;
    extent = loaded;
    // After a load, the object matches its stored state, so it is clean.
    dirty = false;
    return S_OK;
}

// The caller must supply at least kStateSize bytes.
void OleControl::StoreState(BYTE* bytes) const
{
    memcpy(bytes, &kStateVersion, 4);
    memcpy(bytes + 4, &extent.cx, 4);
    memcpy(bytes + 8, &extent.cy, 4);
}

STDMETHODIMP OleControl::Load(LPSTREAM stream)
{
    if (!stream)
        return E_POINTER;
    BYTE bytes[kStateSize];
    ULONG read = 0;
    HRESULT hr = stream->Read(bytes, kStateSize, &read);
    if (FAILED(hr))
        return hr;
    // The number of bytes actually read is passed on, so a stream holding only 8 bytes fails in
    // LoadState with E_FAIL.
    return LoadState(bytes, read);
}

STDMETHODIMP OleControl::Save(LPSTREAM stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    BYTE bytes[kStateSize];
    StoreState(bytes);
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes, kStateSize, &written);
    if (FAILED(hr))
        return hr;
    // A partial write counts as a full medium, and the dirty flag is left set.
    if (written != kStateSize)
        return STG_E_MEDIUMFULL;
    if (clearDirty)
        dirty = false;
    return S_OK;
}

STDMETHODIMP OleControl::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    size->QuadPart = kStateSize;
    return S_OK;
}

STDMETHODIMP OleControl::Load(IPropertyBag* bag, IErrorLog*)
{
    // The control keeps nothing in a property bag: any non-null bag loads and saves without
    // touching the extent.
    return bag ? S_OK : E_POINTER;
}

STDMETHODIMP OleControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL)
{
    if (!bag)
        return E_POINTER;
    if (clearDirty)
        dirty = false;
    return S_OK;
}

STDMETHODIMP OleControl::InitNew(IStorage* storage) { return storage ? S_OK : E_POINTER; }

STDMETHODIMP OleControl::Load(IStorage* storage)
{
    if (!storage)
        return E_POINTER;
    IStream* stream = nullptr;
    // Load and Save use the same stream name inside the storage.
    HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                     0, &stream);
    if (FAILED(hr))
        return hr;
    hr = Load(stream);
    stream->Release();
    return hr;
}

STDMETHODIMP OleControl::Save(IStorage* storage, BOOL)
{
    if (!storage)
        return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr = storage->CreateStream(
        kContentsStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr))
        return hr;
    // Saving into a storage always clears the dirty flag on success.
    hr = Save(stream, TRUE);
    stream->Release();
    return hr;
}

STDMETHODIMP OleControl::SaveCompleted(IStorage*) { return S_OK; }

STDMETHODIMP OleControl::HandsOffStorage() { return S_OK; }

STDMETHODIMP OleControl::Load(LPVOID memory, ULONG size)
{
    // LoadState does the null and size checks for this path.
    return LoadState(static_cast<const BYTE*>(memory), size);
}

STDMETHODIMP OleControl::Save(LPVOID memory, BOOL clearDirty, ULONG size)
{
    if (!memory)
        return E_POINTER;
    if (size < kStateSize)
        return STG_E_MEDIUMFULL;
    StoreState(static_cast<BYTE*>(memory));
    if (clearDirty)
        dirty = false;
    return S_OK;
}

STDMETHODIMP OleControl::GetSizeMax(ULONG* size)
{
    if (!size)
        return E_POINTER;
    *size = kStateSize;
    return S_OK;
}

// ---- Connection points

STDMETHODIMP OleControl::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (!points)
        return E_POINTER;
    // There is only one point. The enumerator's reference on it reaches the control through the
    // shared count, so the control outlives the enumerator.
    IConnectionPoint* own[] = {&events};
    *points = ConnectionPointEnumerator::Create(own, 1);
    return *points ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP OleControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Only the control's own event interface has a point.
    if (!IsEqualIID(iid, controlClass.eventIid))
        return CONNECT_E_NOCONNECTION;
    *point = &events;
    // This reference lands on the control's count, as the point forwards its AddRef.
    events.AddRef();
    return S_OK;
}

// Callers pass the arguments first to last. For example, (a, b, c) becomes (c, b, a), and the
// middle one stays put when the count is odd. The VARIANT structs are copied bitwise, so the
// caller keeps ownership of what they hold.
void OleControl::FireEvent(DISPID dispid, VARIANT* args, UINT count)
{
    if (eventsFrozen > 0 || events.SinkCount() == 0)
        return;
    // Invoke takes the arguments last to first.
    std::vector<VARIANT> reversed(args, args + count);
    for (UINT i = 0; i < count / 2; ++i)
        std::swap(reversed[i], reversed[count - 1 - i]);
    DISPPARAMS params = {};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = count;
    // The hold covers handlers that let the control go in the middle of Fire.
    SelfHold self(this);
    events.Fire(dispid, &params);
}

// ---- Class information and property pages

STDMETHODIMP OleControl::GetClassInfo(ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    ITypeInfo* dispatch = nullptr;
    HRESULT hr = DispatchTypeInfo(&dispatch);
    if (FAILED(hr))
        return hr;
    // DispatchTypeInfo is called only so that typeLibrary gets loaded. The class info is then
    // looked up by the control's clsid.
    dispatch->Release();
    return typeLibrary->GetTypeInfoOfGuid(controlClass.clsid, info);
}

STDMETHODIMP OleControl::GetGUID(DWORD kind, GUID* guid)
{
    if (!guid)
        return E_POINTER;
    // Only the default source dispatch interface is reported.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = controlClass.eventIid;
    return S_OK;
}

STDMETHODIMP OleControl::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    std::vector<CLSID> ids;
    GetPropPageIDs(ids);
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (ids.empty())
        return S_OK;
    // The array comes from the COM task allocator and belongs to the caller. ShowPropertyPages
    // frees it after the frame closes.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    memcpy(pages->pElems, ids.data(), ids.size() * sizeof(GUID));
    pages->cElems = static_cast<ULONG>(ids.size());
    return S_OK;
}

void OleControl::ShowPropertyPages(HWND parent)
{
    CAUUID pages = {};
    if (FAILED(GetPages(&pages)) || pages.cElems == 0)
        return;
    wchar_t caption[256] = L"";
    LoadStringW(ComModule::Instance(), controlClass.userTypeNameId, caption, 256);
    IUnknown* self = static_cast<IDispatch*>(this);
    // The frame edits just this control. It is owned by the given parent, or by the control's own
    // window when no parent is given.
    OleCreatePropertyFrame(parent ? parent : window, 0, 0, caption, 1, &self, pages.cElems,
                           pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
    CoTaskMemFree(pages.pElems);
}

// ---- The control's window

bool OleControl::CreateControlWindow(HWND parent, const RECT& position, const RECT&)
{
    if (window)
        return true;
    RegisterWindowClass(StaticWindowProc);
    // The object pointer travels as the creation parameter and is picked up at WM_NCCREATE.
    HWND created = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                   position.left, position.top, position.right - position.left,
                                   position.bottom - position.top, parent, nullptr,
                                   ComModule::Instance(), this);
    // WM_NCCREATE tied the window to this control before WM_CREATE ran, so
    // window is already this handle unless the creation was refused.
    return created != nullptr && window == created;
}

void OleControl::DestroyControlWindow()
{
    // DestroyWindow ends in WM_NCDESTROY, where HandleWindowMessage clears the window field.
    if (window)
        DestroyWindow(window);
}

LRESULT OleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultWindowProc(message, wParam, lParam);
}

LRESULT OleControl::DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK OleControl::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam)
{
    // Messages that come before WM_NCCREATE find no object in GWLP_USERDATA and go to
    // DefWindowProcW at the check below.
    if (message == WM_NCCREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        OleControl* creator = static_cast<OleControl*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
        creator->window = hwnd;
    }
    OleControl* control =
        reinterpret_cast<OleControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!control)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return control->HandleWindowMessage(message, wParam, lParam);
}

LRESULT OleControl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // What a message leads to (an event whose sink releases the control, a
    // container that closes it) must not free the control under its own
    // window procedure: it lives at least until the message is handled.
    SelfHold self(this);
    // A button press UI-activates the control before WindowProc sees the press.
    if (IsButtonPress(message))
        ActivateOnClick(message, wParam, lParam);
    LRESULT result = WindowProc(message, wParam, lParam);
    // WM_NCDESTROY is the window's last message, so the tie is undone after WindowProc has handled
    // it.
    if (message == WM_NCDESTROY && window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window = nullptr;
    }
    return result;
}

void OleControl::ActivateOnClick(UINT message, WPARAM wParam, LPARAM lParam)
{
    // This is done only once per UI activation, and only with a site and a live window.
    if (uiActive || !clientSite || !window)
        return;
    // Through the control's own activation, so that it sees the request as it
    // sees the container's; the click then gives it the keyboard as well.
    MSG click = {window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
    DWORD position = GetMessagePos();
    // The coordinates are cast to signed short so that positions left of or above the primary
    // monitor stay negative.
    click.pt.x = static_cast<short>(LOWORD(position));
    click.pt.y = static_cast<short>(HIWORD(position));
    OnActivateInPlace(TRUE, &click);
    // The window is checked again because the activation may have failed or destroyed it.
    if (window && GetFocus() != window)
        SetFocus(window);
}

void OleControl::InvalidateControl(const RECT* rect, bool erase)
{
    // An active window is invalidated directly. Otherwise the view sink, if one is set, is told
    // the content changed, and with neither nothing happens.
    if (inPlaceActive && window) {
        InvalidateRect(window, rect, erase ? TRUE : FALSE);
        return;
    }
    if (viewSink)
        viewSink->OnViewChange(DVASPECT_CONTENT, -1);
}

void OleControl::Refresh()
{
    InvalidateControl(nullptr, true);
    // UpdateWindow paints at once rather than waiting for the next WM_PAINT.
    if (window)
        UpdateWindow(window);
}

void OleControl::SetControlFocus()
{
    if (window)
        SetFocus(window);
}

} // namespace comcontrol
