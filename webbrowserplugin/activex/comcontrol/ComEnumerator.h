// An enumerator over a snapshot of items, as the connection interfaces hand
// them out: IEnumConnectionPoints over a container's connection points and
// IEnumConnections over a point's connections. It holds a reference on every
// item's object until it is released, and each item it hands out carries a
// reference of its own that the caller releases.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <vector>

namespace comcontrol {

// The object an item refers to.
inline IUnknown* ObjectOf(IConnectionPoint* point) { return point; }
inline IUnknown* ObjectOf(const CONNECTDATA& connection) { return connection.pUnk; }

template <class Interface, class Item, const IID& Iid>
class ComEnumerator final : public Interface {
public:
    // A new enumerator with one reference, at the given position; null when
    // out of memory.
    static ComEnumerator* Create(const Item* items, size_t count, size_t position = 0)
    {
        return new (std::nothrow) ComEnumerator(items, count, position);
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references); }

    STDMETHODIMP_(ULONG) Release() override
    {
        LONG left = InterlockedDecrement(&references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP Next(ULONG wanted, Item* out, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!out)
            return E_POINTER;
        // Several items at once need the count back.
        if (wanted > 1 && !fetched)
            return E_INVALIDARG;
        ULONG given = 0;
        while (given < wanted && position < items.size()) {
            out[given] = items[position++];
            ObjectOf(out[given])->AddRef();
            ++given;
        }
        if (fetched)
            *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }

    STDMETHODIMP Skip(ULONG count) override
    {
        size_t left = items.size() - position;
        if (count > left) {
            position = items.size();
            return S_FALSE;
        }
        position += count;
        return S_OK;
    }

    STDMETHODIMP Reset() override
    {
        position = 0;
        return S_OK;
    }

    STDMETHODIMP Clone(Interface** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = Create(items.data(), items.size(), position);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    ComEnumerator(const Item* first, size_t count, size_t position)
        : items(first, first + count), position(position < count ? position : count)
    {
        for (const Item& item : items)
            ObjectOf(item)->AddRef();
    }

    ~ComEnumerator()
    {
        for (const Item& item : items)
            ObjectOf(item)->Release();
    }

    ComEnumerator(const ComEnumerator&) = delete;
    ComEnumerator& operator=(const ComEnumerator&) = delete;

    volatile LONG references = 1;
    std::vector<Item> items;
    size_t position;
};

typedef ComEnumerator<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>
    ConnectionPointEnumerator;
typedef ComEnumerator<IEnumConnections, CONNECTDATA, IID_IEnumConnections> ConnectionEnumerator;

} // namespace comcontrol
