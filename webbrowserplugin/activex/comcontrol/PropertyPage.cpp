/*
 * Implements a COM property page whose window is a modeless dialog built from a dialog resource.
 * It binds no objects, never reports itself dirty and applies nothing. Activate creates the
 * dialog; Show, Move and TranslateAccelerator act on it only while it exists; Deactivate destroys
 * it. The destructor deactivates and drops the site. ComModule::ObjectCreated and ObjectDestroyed
 * are called in pairs by the constructor and destructor. GetPageInfo reports the caption string
 * resource and the dialog template's size in pixels.
 */
#include "PropertyPage.h"

#include "ComModule.h"

namespace comcontrol {

PropertyPage::PropertyPage(const CLSID& clsid, UINT dialogId, UINT captionId)
    : clsid(clsid), dialogId(dialogId), captionId(captionId)
{
    ComModule::ObjectCreated();
}

PropertyPage::~PropertyPage()
{
    // Destroys any dialog still open, so the window never outlives the page object.
    Deactivate();
    if (site)
        site->Release();
    ComModule::ObjectDestroyed();
}

STDMETHODIMP PropertyPage::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Both IUnknown and IPropertyPage map to the same pointer, so every IUnknown query on this
    // object yields one identity.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyPage))
        *object = static_cast<IPropertyPage*>(this);
    else if (IsEqualIID(iid, IID_IPersist))
        *object = static_cast<IPersist*>(this);
    if (!*object)
        return E_NOINTERFACE;
    // The caller owns the reference this adds and must release it.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) PropertyPage::AddRef() { return InterlockedIncrement(&references); }

STDMETHODIMP_(ULONG) PropertyPage::Release()
{
    LONG left = InterlockedDecrement(&references);
    // The count starts at 1, so the creator's own reference must be released before the object is
    // deleted.
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP PropertyPage::SetPageSite(IPropertyPageSite* newSite)
{
    // AddRef comes before Release so that passing the site already held does not free it midway;
    // null simply drops the current site.
    if (newSite)
        newSite->AddRef();
    if (site)
        site->Release();
    site = newSite;
    return S_OK;
}

INT_PTR CALLBACK PropertyPage::DialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE on WM_INITDIALOG lets the dialog manager set the default focus; every other message is
    // left to it.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

STDMETHODIMP PropertyPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    // A second Activate without Deactivate is refused, so at most one dialog exists per page.
    if (dialog)
        return E_UNEXPECTED;
    dialog = CreateDialogParamW(ComModule::Instance(), MAKEINTRESOURCEW(dialogId), parent,
                                DialogProc, 0);
    if (!dialog)
        return E_FAIL;
    if (rect)
        Move(rect);
    return S_OK;
}

STDMETHODIMP PropertyPage::Deactivate()
{
    if (dialog) {
        DestroyWindow(dialog);
        dialog = nullptr;
    }
    return S_OK;
}

SIZE PropertyPage::DialogSize() const
{
    SIZE size = {0, 0};
    HRSRC found = FindResourceW(ComModule::Instance(), MAKEINTRESOURCEW(dialogId),
                                MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    HGLOBAL loaded = found ? LoadResource(ComModule::Instance(), found) : nullptr;
    const DLGTEMPLATE* dialogTemplate =
        loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    // A missing dialog resource, or one shorter than a DLGTEMPLATE header, gives a size of 0 by 0.
    if (!dialogTemplate || SizeofResource(ComModule::Instance(), found) < sizeof(DLGTEMPLATE))
        return size;
    LONG units = GetDialogBaseUnits();
    // Converts dialog units to pixels. For example, cx 200 with a base width of 8 gives 200 * 8 /
    // 4 = 400 pixels.
    size.cx = MulDiv(dialogTemplate->cx, LOWORD(units), 4);
    size.cy = MulDiv(dialogTemplate->cy, HIWORD(units), 8);
    return size;
}

STDMETHODIMP PropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    wchar_t caption[256] = L"";
    // A missing string leaves the buffer empty, which yields an empty title. A caption longer than
    // 255 units is cut short.
    LoadStringW(ComModule::Instance(), captionId, caption, 256);
    size_t bytes = (wcslen(caption) + 1) * sizeof(wchar_t);
    // The byte count includes the terminator. The caller frees the title with CoTaskMemFree.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!info->pszTitle)
        return E_OUTOFMEMORY;
    memcpy(info->pszTitle, caption, bytes);
    info->cb = sizeof(PROPPAGEINFO);
    info->size = DialogSize();
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP PropertyPage::SetObjects(ULONG, IUnknown**) { return S_OK; }

STDMETHODIMP PropertyPage::Show(UINT command)
{
    if (dialog)
        ShowWindow(dialog, command);
    return S_OK;
}

STDMETHODIMP PropertyPage::Move(LPCRECT rect)
{
    if (!rect)
        return E_POINTER;
    if (dialog)
        MoveWindow(dialog, rect->left, rect->top, rect->right - rect->left,
                   rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP PropertyPage::IsPageDirty() { return S_FALSE; }

STDMETHODIMP PropertyPage::Apply() { return S_OK; }

STDMETHODIMP PropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP PropertyPage::TranslateAccelerator(MSG* msg)
{
    if (!msg)
        return E_POINTER;
    // S_OK means the dialog consumed the message; without a dialog nothing is consumed.
    return dialog && IsDialogMessageW(dialog, msg) ? S_OK : S_FALSE;
}

STDMETHODIMP PropertyPage::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = clsid;
    return S_OK;
}

} // namespace comcontrol
