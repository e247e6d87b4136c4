/*
 * Keeps the sinks of one event interface as cookie and IDispatch pairs, in the order they were
 * connected, and delivers events by calling Invoke on each of them. Cookies come from a counter
 * that starts at 1. The point has no reference count of its own: AddRef and Release go to the
 * owning container, so any reference on the point keeps the container alive. Each sink's dispatch
 * reference is held from Advise until Unadvise, UnadviseAll or the destructor drops it. Fire and
 * EnumConnections work on copies of the list, so sinks added or removed during those calls do not
 * disturb them.
 */
#include "ConnectionPoint.h"

#include <olectl.h>

#include "ComEnumerator.h"

namespace comcontrol {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, const IID& eventIid)
    : owner(owner), eventIid(eventIid)
{
}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

void ConnectionPoint::UnadviseAll()
{
    // The list is swapped out before any Release runs. A Release that calls back into Fire,
    // Unadvise or IsConnected then sees an empty list, not one whose entries are being freed.
    std::vector<Sink> released;
    released.swap(sinks);
    for (const Sink& sink : released)
        sink.dispatch->Release();
}

// This is a linear search by cookie. Fire calls it before each sink's turn, so that removals made
// by earlier handlers are noticed.
bool ConnectionPoint::IsConnected(DWORD cookie) const
{
    for (const Sink& sink : sinks) {
        if (sink.cookie == cookie)
            return true;
    }
    return false;
}

void ConnectionPoint::Fire(DISPID dispid, DISPPARAMS* params)
{
    // A handler may unadvise its own sink or others, or let the control go
    // (which unadvises them all): work on a referenced copy of the list and
    // skip a sink that is no longer connected when its turn comes. The
    // caller holds the control meanwhile.
    std::vector<Sink> targets(sinks);
    // These extra references keep every dispatch in the copy alive even when a handler's Unadvise
    // drops the list's own reference to it.
    for (const Sink& target : targets)
        target.dispatch->AddRef();
    for (const Sink& target : targets) {
        // For example, with sinks 1, 2 and 3, if the handler of sink 1 unadvises sink 2, then sink
        // 2 is skipped and sink 3 is still called. A sink advised during the loop is not in the
        // copy and is not called for this event.
        if (IsConnected(target.cookie)) {
            VARIANT result;
            VariantInit(&result);
            // The HRESULT of Invoke is not looked at, so a sink that fails does not stop the rest.
            target.dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params,
                                    &result, nullptr, nullptr);
            // This frees whatever value a sink returned, since the result is not passed on to
            // anyone.
            VariantClear(&result);
        }
        target.dispatch->Release();
    }
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The point shares its container's count, so the value returned here is the container's count.
STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() { return owner->AddRef(); }

STDMETHODIMP_(ULONG) ConnectionPoint::Release() { return owner->Release(); }

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = eventIid;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = owner;
    owner->AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    IDispatch* dispatch = nullptr;
    // The event interface is asked for first, then plain IDispatch. Either way, the reference that
    // QueryInterface adds is the one the list keeps.
    if (FAILED(sink->QueryInterface(eventIid, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = nextCookie++;
    // The cookie was written out before this push. On every failure path the caller's cookie stays
    // 0.
    sinks.push_back(Sink{*cookie, dispatch});
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie)
{
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->cookie == cookie) {
            IDispatch* dispatch = it->dispatch;
            // The entry is erased before Release, so a callback made from inside Release cannot
            // find the sink again.
            sinks.erase(it);
            dispatch->Release();
            return S_OK;
        }
    }
    // This covers a cookie that was never handed out or was already unadvised.
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    if (!connections)
        return E_POINTER;
    // The sinks connected now, each with its cookie; later changes do not
    // reach the enumerator.
    std::vector<CONNECTDATA> connected;
    // Each CONNECTDATA carries the sink's IDispatch as its IUnknown. The enumerator adds its own
    // reference to each, so the snapshot stays valid after later Unadvise calls.
    for (const Sink& sink : sinks)
        connected.push_back(CONNECTDATA{sink.dispatch, sink.cookie});
    *connections = ConnectionEnumerator::Create(connected.data(), connected.size());
    return *connections ? S_OK : E_OUTOFMEMORY;
}

} // namespace comcontrol
