/*
 * Enumerates a fixed copy of connection point pointers, with a cursor into that copy. The
 * constructor takes a reference on every point and the destructor gives them all back. Next hands
 * out points from the cursor, adding one reference to each for the caller. Clone builds a new
 * object with the same list and cursor. Create returns the object holding one reference, and the
 * object deletes itself when its count reaches zero.
 */
#include "ConnectionPointEnumerator.h"

#include <new>

namespace comcontrol {

ConnectionPointEnumerator* ConnectionPointEnumerator::Create(IConnectionPoint* const* points,
                                                             size_t count, size_t position)
{
    return new (std::nothrow) ConnectionPointEnumerator(points, count, position);
}

// The start position is clamped to the count. For example, count 1 with position 5 gives 1, so
// Next returns nothing until Reset is called.
ConnectionPointEnumerator::ConnectionPointEnumerator(IConnectionPoint* const* first, size_t count,
                                                     size_t position)
    : points(first, first + count), position(position < count ? position : count)
{
    for (IConnectionPoint* point : points)
        point->AddRef();
}

ConnectionPointEnumerator::~ConnectionPointEnumerator()
{
    for (IConnectionPoint* point : points)
        point->Release();
}

STDMETHODIMP ConnectionPointEnumerator::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumConnectionPoints)) {
        *object = static_cast<IEnumConnectionPoints*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ConnectionPointEnumerator::AddRef() { return InterlockedIncrement(&references); }

STDMETHODIMP_(ULONG) ConnectionPointEnumerator::Release()
{
    LONG left = InterlockedDecrement(&references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP ConnectionPointEnumerator::Next(ULONG wanted, IConnectionPoint** out, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    if (!out)
        return E_POINTER;
    // Several points at once need the count back.
    if (wanted > 1 && !fetched)
        return E_INVALIDARG;
    ULONG given = 0;
    // Example with one point and the cursor at 0: Next(1) returns S_OK with fetched 1, and a
    // second Next(1) returns S_FALSE with fetched 0.
    while (given < wanted && position < points.size()) {
        out[given] = points[position++];
        out[given]->AddRef();
        ++given;
    }
    if (fetched)
        *fetched = given;
    return given == wanted ? S_OK : S_FALSE;
}

STDMETHODIMP ConnectionPointEnumerator::Skip(ULONG count)
{
    // This cannot underflow, since the constructor and Skip keep position within 0 to size.
    size_t left = points.size() - position;
    // Skipping past the end leaves the cursor at the end and returns S_FALSE. For example, with 2
    // points, Skip(5) from 0 sets position to 2.
    if (count > left) {
        position = points.size();
        return S_FALSE;
    }
    position += count;
    return S_OK;
}

STDMETHODIMP ConnectionPointEnumerator::Reset()
{
    position = 0;
    return S_OK;
}

STDMETHODIMP ConnectionPointEnumerator::Clone(IEnumConnectionPoints** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = Create(points.data(), points.size(), position);
    return *copy ? S_OK : E_OUTOFMEMORY;
}

} // namespace comcontrol
