// A property page shown from a dialog resource; it binds no property. It
// names its class through IPersist.
#pragma once

#include <windows.h>
#include <ocidl.h>

namespace comcontrol {

// One object serves both interfaces, and IUnknown is reached through IPropertyPage.
class PropertyPage : public IPropertyPage, public IPersist {
public:
    PropertyPage(const CLSID& clsid, UINT dialogId, UINT captionId);
    virtual ~PropertyPage();

    // The same CLSID that GetClassID reports.
    const CLSID& ClassId() const { return clsid; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR helpDir) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* classId) override;

private:
    // Static and stateless: it handles only WM_INITDIALOG.
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    SIZE DialogSize() const;

    CLSID clsid;
    UINT dialogId;
    UINT captionId;
    // Starts at 1, because the creator holds the first reference.
    volatile LONG references = 1;
    // Held with a reference of its own while set.
    IPropertyPageSite* site = nullptr;
    // Non-null only between a successful Activate and the next Deactivate.
    HWND dialog = nullptr;
};

} // namespace comcontrol
