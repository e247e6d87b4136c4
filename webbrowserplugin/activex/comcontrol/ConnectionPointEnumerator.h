// An enumerator over a container's connection points, as
// IConnectionPointContainer::EnumConnectionPoints hands it out. It holds a
// reference on every point (and so on their container) until it is released.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace comcontrol {

class ConnectionPointEnumerator final : public IEnumConnectionPoints {
public:
    // A new enumerator with one reference, at the first point; null when out
    // of memory.
    static ConnectionPointEnumerator* Create(IConnectionPoint* const* points, size_t count,
                                             size_t position = 0);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG wanted, IConnectionPoint** points, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumConnectionPoints** copy) override;

private:
    ConnectionPointEnumerator(IConnectionPoint* const* points, size_t count, size_t position);
    ~ConnectionPointEnumerator();
    ConnectionPointEnumerator(const ConnectionPointEnumerator&) = delete;
    ConnectionPointEnumerator& operator=(const ConnectionPointEnumerator&) = delete;

    volatile LONG references = 1;
    std::vector<IConnectionPoint*> points;
    size_t position;
};

} // namespace comcontrol
