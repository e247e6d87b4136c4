/*
 * Builds argument VARIANTs and invokes the control's methods through IDispatch, by identifier or
 * by a name resolved first. Every path clears the argument VARIANTs before returning, so strings
 * made by Text are freed by the call that takes them.
 */
#include "DispatchCalls.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace activex_test {

VARIANT Bool(bool value)
{
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT Uint(ULONG value)
{
    VARIANT v;
    V_VT(&v) = VT_UI4;
    V_UI4(&v) = value;
    return v;
}

// The BSTR allocated here belongs to the call it is passed to, which clears it.
VARIANT Text(const wchar_t* text)
{
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}

HRESULT CallById(IDispatch* control, DISPID dispid, std::initializer_list<VARIANT> args,
                 VARIANT* result, UINT* argError)
{
    return CallById(control, dispid, std::vector<VARIANT>(args.begin(), args.end()), result,
                    argError);
}

HRESULT CallById(IDispatch* control, DISPID dispid, std::vector<VARIANT> args, VARIANT* result,
                 UINT* argError)
{
    std::vector<VARIANT> reversed(std::move(args));
    // DISPPARAMS holds arguments last first: {Text, Uint(5), Uint(1)} reaches Invoke as {Uint(1),
    // Uint(5), Text}.
    std::reverse(reversed.begin(), reversed.end());
    // With no arguments the array is null and the count zero; no named arguments are passed.
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         static_cast<UINT>(reversed.size()), 0};
    VariantInit(result);
    HRESULT hr = control->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 result, nullptr, argError);
    for (VARIANT& v : reversed)
        VariantClear(&v);
    return hr;
}

HRESULT CallByName(IDispatch* control, const wchar_t* name, std::initializer_list<VARIANT> args,
                   VARIANT* result, UINT* argError)
{
    DISPID dispid = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    // CallById never runs on this path, so the arguments are cleared here instead.
    if (FAILED(hr)) {
        for (VARIANT v : args)
            VariantClear(&v);
        return hr;
    }
    return CallById(control, dispid, args, result, argError);
}

std::wstring TextOf(VARIANT& value)
{
    // A null BSTR also yields "<not text>".
    std::wstring text = V_VT(&value) == VT_BSTR && V_BSTR(&value) ? V_BSTR(&value) : L"<not text>";
    VariantClear(&value);
    return text;
}

} // namespace activex_test
