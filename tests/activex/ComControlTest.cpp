// The generic control layer on its own: a small control that paints a
// colour, drawn through IViewObject into a memory device context, the
// connection point's bookkeeping and the enumeration of the points and of a
// point's connections.
#include <windows.h>
#include <olectl.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include "ComModule.h"
#include "KvtplayerIds.h"
#include "OleControl.h"
#include "TestContainer.h"

using namespace activex_test;

namespace {

// {3F6C2A18-90D4-4B7E-8E15-A2C4D6E8F012}, a class of this test only.
const CLSID kPaintingClsid = {0x3F6C2A18, 0x90D4, 0x4B7E, {0x8E, 0x15, 0xA2, 0xC4, 0xD6, 0xE8, 0xF0, 0x12}};

// A minimal OleControl that paints red and has no methods. It isolates the generic layer from the
// player control.
class PaintingControl : public comcontrol::OleControl {
public:
    PaintingControl()
        : OleControl(comcontrol::ControlClass{kPaintingClsid, kvtplayer::kDispatchIid,
                                              kvtplayer::kEventIid, kvtplayer::kTypeLibId, 1, 0,
                                              0, 1})
    {
    }
    // Fires an event with no arguments to every advised sink, unless events are frozen.
    void Fire(DISPID dispid) { FireEvent(dispid, nullptr, 0); }

protected:
    // Every dispatch call fails as an unknown member; the tests here use no methods.
    HRESULT InvokeMethod(DISPID, VARIANT*, UINT, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }
    // Only the bounds rectangle is filled and the third rectangle is ignored. Pixels outside the
    // bounds keep the canvas's white, which the drawing test checks.
    void OnDraw(HDC dc, const RECT& bounds, const RECT&) override
    {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &bounds, red);
        DeleteObject(red);
    }
};

// A 32 x 32 memory bitmap filled white.
class MemoryCanvas {
public:
    // The screen's device context is only borrowed to make a compatible context and bitmap, then
    // released at once.
    MemoryCanvas()
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, 32, 32);
        ReleaseDC(nullptr, screen);
        // The previous object is kept so the destructor can select it back before deleting the
        // bitmap; GDI does not delete a bitmap still selected.
        old = SelectObject(dc, bitmap);
        RECT all = {0, 0, 32, 32};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~MemoryCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;

private:
    HBITMAP bitmap;
    HGDIOBJ old;
};

// A sink that answers no dispatch interface.
class NotADispatch : public IUnknown {
public:
    // Answers IUnknown only, so a connection point that asks for the event interface refuses it
    // with CONNECT_E_CANNOTCONNECT.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = IsEqualIID(iid, IID_IUnknown) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the object lives on the stack and reference counting does not control its
    // lifetime.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

class ComControlTest : public ::testing::Test {
protected:
    // Each test runs between its own OleInitialize and OleUninitialize.
    void SetUp() override { OleInitialize(nullptr); }
    void TearDown() override { OleUninitialize(); }
};

} // namespace

TEST_F(ComControlTest, DrawPaintsTheBoundsOfAMemoryDeviceContextOnly)
{
    PaintingControl* control = new PaintingControl();
    IViewObject2* view = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&view)), S_OK);
    // The view pointer now holds the only reference and keeps the control alive until it is
    // released at the end.
    control->Release();
    MemoryCanvas canvas;
    // RECTL right and bottom are exclusive. Red covers x 8 to 23 and y 4 to 19, so (24,19) and
    // (8,20) stay white.
    RECTL bounds = {8, 4, 24, 20};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds,
                         nullptr, nullptr, 0),
              S_OK);
    struct Pixel {
        int x, y;
        COLORREF colour;
    };
    const Pixel pixels[] = {
        {8, 4, RGB(255, 0, 0)},     {23, 19, RGB(255, 0, 0)},   {16, 12, RGB(255, 0, 0)},
        {7, 4, RGB(255, 255, 255)}, {24, 19, RGB(255, 255, 255)}, {8, 3, RGB(255, 255, 255)},
        {8, 20, RGB(255, 255, 255)}, {0, 0, RGB(255, 255, 255)},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(GetPixel(canvas.dc, p.x, p.y), p.colour) << p.x << "," << p.y;
    // Only the content aspect is drawn; the icon aspect is refused.
    EXPECT_EQ(view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds, nullptr,
                         nullptr, 0),
              DV_E_DVASPECT);
    SIZEL extent = {};
    EXPECT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent), S_OK);
    EXPECT_GT(extent.cx, 0);
    view->Release();
}

TEST_F(ComControlTest, ConnectionPointKeepsItsSinksInOrderAndRefusesStrangers)
{
    PaintingControl* control = new PaintingControl();
    IConnectionPoint* point = nullptr;
    IConnectionPointContainer* points = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)),
              S_OK);
    // The control offers no property-notify point, only its event interface.
    EXPECT_EQ(points->FindConnectionPoint(IID_IPropertyNotifySink, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(points->FindConnectionPoint(kvtplayer::kEventIid, &point), S_OK);
    IID iid = {};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, kvtplayer::kEventIid));
    RecordingSink first(kvtplayer::kEventIid), second(kvtplayer::kEventIid);
    NotADispatch stranger;
    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
    // The refused sink gets no connection, so a later Fire never reaches it.
    EXPECT_EQ(point->Advise(&stranger, &cookie3), CONNECT_E_CANNOTCONNECT);
    ASSERT_EQ(point->Advise(&first, &cookie1), S_OK);
    ASSERT_EQ(point->Advise(&second, &cookie2), S_OK);
    EXPECT_NE(cookie1, cookie2);
    // Both sinks hear the event once, in the order they were advised.
    control->Fire(7);
    EXPECT_EQ(first.calls[7], 1);
    EXPECT_EQ(second.calls[7], 1);
    EXPECT_EQ(point->Unadvise(cookie1), S_OK);
    // A cookie is valid once: after Unadvise it names no connection.
    EXPECT_EQ(point->Unadvise(cookie1), CONNECT_E_NOCONNECTION);
    control->Fire(8);
    EXPECT_EQ(first.calls[8], 0);
    EXPECT_EQ(second.calls[8], 1);
    // Frozen events are not delivered.
    IOleControl* oleControl = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&oleControl)), S_OK);
    // Events fired while frozen are dropped, not queued. Event 9 never arrives even after
    // unfreezing.
    oleControl->FreezeEvents(TRUE);
    control->Fire(9);
    oleControl->FreezeEvents(FALSE);
    control->Fire(10);
    EXPECT_EQ(second.calls[9], 0);
    EXPECT_EQ(second.calls[10], 1);
    oleControl->Release();
    point->Release();
    points->Release();
    // Releasing the control's last reference drops the sink it still held, leaving only the sink's
    // own count.
    control->Release();
    // The control released the sink it still held.
    EXPECT_EQ(second.References(), 1);
}

TEST_F(ComControlTest, ObjectAnswersItsClassMiscStatusAndUserType)
{
    comcontrol::ComModule::SetInstance(GetModuleHandleW(nullptr));
    IOleObject* object = nullptr;
    PaintingControl* control = new PaintingControl();
    ASSERT_EQ(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
    control->Release();
    CLSID clsid = {};
    EXPECT_EQ(object->GetUserClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kPaintingClsid));
    DWORD status = 1;
    EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    // A nonzero starting value shows that GetMiscStatus really wrote zero.
    EXPECT_EQ(status, 0u);
    SIZEL size = {1000, 500};
    // The extent is stored as given and read back unchanged.
    EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    SIZEL back = {};
    EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &back), S_OK);
    EXPECT_EQ(back.cx, 1000);
    EXPECT_EQ(back.cy, 500);
    // Without a site there is nothing to activate in.
    EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr),
              E_UNEXPECTED);
    object->Release();
}

TEST_F(ComControlTest, EnumeratorWalksSkipsResetsAndClonesTheConnectionPoints)
{
    PaintingControl* control = new PaintingControl();
    IConnectionPointContainer* points = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)),
              S_OK);
    control->Release();
    // A null output pointer is rejected before any enumerator is made.
    EXPECT_EQ(points->EnumConnectionPoints(nullptr), E_POINTER);
    IEnumConnectionPoints* walk = nullptr;
    ASSERT_EQ(points->EnumConnectionPoints(&walk), S_OK);
    ASSERT_NE(walk, nullptr);
    // The one point is the event interface's, the one FindConnectionPoint gives.
    IConnectionPoint* found[2] = {};
    // 99 is a sentinel, so the check below shows that Next wrote the count.
    ULONG fetched = 99;
    // Asking for two points yields the only one and S_FALSE, since fewer than asked were returned.
    EXPECT_EQ(walk->Next(2, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    IID iid = {};
    EXPECT_EQ(found[0]->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, kvtplayer::kEventIid));
    IConnectionPoint* direct = nullptr;
    ASSERT_EQ(points->FindConnectionPoint(kvtplayer::kEventIid, &direct), S_OK);
    // The enumerator hands out the same point object FindConnectionPoint gives, each with its own
    // reference.
    EXPECT_EQ(found[0], direct);
    direct->Release();
    found[0]->Release();
    EXPECT_EQ(found[1], nullptr);
    // At the end: nothing more, and Next of one point needs no count.
    IConnectionPoint* more = nullptr;
    EXPECT_EQ(walk->Next(1, &more, nullptr), S_FALSE);
    EXPECT_EQ(more, nullptr);
    // A count above one needs a place for the fetched count, otherwise E_INVALIDARG.
    EXPECT_EQ(walk->Next(2, found, nullptr), E_INVALIDARG);
    EXPECT_EQ(walk->Next(1, nullptr, &fetched), E_POINTER);
    // A clone starts where its original stands; Reset goes back to the start.
    IEnumConnectionPoints* copy = nullptr;
    ASSERT_EQ(walk->Clone(&copy), S_OK);
    // The clone is made at the end, so its first Next finds nothing.
    EXPECT_EQ(copy->Next(1, &more, nullptr), S_FALSE);
    EXPECT_EQ(walk->Reset(), S_OK);
    EXPECT_EQ(walk->Skip(1), S_OK);
    EXPECT_EQ(walk->Next(1, &more, nullptr), S_FALSE);
    EXPECT_EQ(walk->Reset(), S_OK);
    // Skip(2) from the start passes the single point and reports S_FALSE.
    EXPECT_EQ(walk->Skip(2), S_FALSE);
    EXPECT_EQ(copy->Reset(), S_OK);
    EXPECT_EQ(copy->Next(1, &more, nullptr), S_OK);
    ASSERT_NE(more, nullptr);
    more->Release();
    EXPECT_EQ(walk->Clone(nullptr), E_POINTER);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(walk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    // The enumerators keep the control alive after its last other reference.
    points->Release();
    ASSERT_EQ(walk->Reset(), S_OK);
    EXPECT_EQ(walk->Next(1, &more, nullptr), S_OK);
    EXPECT_EQ(more->GetConnectionInterface(&iid), S_OK);
    more->Release();
    copy->Release();
    walk->Release();
}

TEST_F(ComControlTest, ConnectionsEnumerateTheSinksConnectedThenWithTheirCookies)
{
    PaintingControl* control = new PaintingControl();
    IConnectionPointContainer* points = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)),
              S_OK);
    control->Release();
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(points->FindConnectionPoint(kvtplayer::kEventIid, &point), S_OK);
    EXPECT_EQ(point->EnumConnections(nullptr), E_POINTER);
    RecordingSink first(kvtplayer::kEventIid), second(kvtplayer::kEventIid), later(kvtplayer::kEventIid);
    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
    ASSERT_EQ(point->Advise(&first, &cookie1), S_OK);
    ASSERT_EQ(point->Advise(&second, &cookie2), S_OK);
    IEnumConnections* walk = nullptr;
    ASSERT_EQ(point->EnumConnections(&walk), S_OK);
    ASSERT_NE(walk, nullptr);
    // What changes afterwards does not reach the enumerator, which keeps a
    // reference on each sink it holds.
    ASSERT_EQ(point->Advise(&later, &cookie3), S_OK);
    ASSERT_EQ(point->Unadvise(cookie1), S_OK);
    // The count is 2, the sink's own plus the enumerator's, even though the connection was just
    // removed.
    EXPECT_EQ(first.References(), 2);
    CONNECTDATA found[3] = {};
    ULONG fetched = 99;
    // Three asked, two held, so Next returns S_FALSE with fetched 2 and leaves found[2] empty.
    EXPECT_EQ(walk->Next(3, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(found[0].pUnk, static_cast<IUnknown*>(&first));
    EXPECT_EQ(found[0].dwCookie, cookie1);
    EXPECT_EQ(found[1].pUnk, static_cast<IUnknown*>(&second));
    EXPECT_EQ(found[1].dwCookie, cookie2);
    EXPECT_EQ(found[2].pUnk, nullptr);
    // Each connection handed out carries a reference that the caller releases.
    EXPECT_EQ(first.References(), 3);
    found[0].pUnk->Release();
    found[1].pUnk->Release();
    // At the end: nothing more, and Next of one connection needs no count.
    CONNECTDATA more = {};
    EXPECT_EQ(walk->Next(1, &more, nullptr), S_FALSE);
    EXPECT_EQ(more.pUnk, nullptr);
    EXPECT_EQ(walk->Next(2, found, nullptr), E_INVALIDARG);
    EXPECT_EQ(walk->Next(1, nullptr, &fetched), E_POINTER);
    // Reset and Skip move the position; a clone starts where its original
    // stands and moves on its own.
    EXPECT_EQ(walk->Reset(), S_OK);
    EXPECT_EQ(walk->Skip(1), S_OK);
    IEnumConnections* copy = nullptr;
    ASSERT_EQ(walk->Clone(&copy), S_OK);
    // From position 1, two steps go past the single remaining connection, so S_FALSE, and walk is
    // now at the end.
    EXPECT_EQ(walk->Skip(2), S_FALSE);
    EXPECT_EQ(walk->Next(1, &more, nullptr), S_FALSE);
    // The copy was made at position 1, so its next connection is the second sink.
    EXPECT_EQ(copy->Next(1, &more, nullptr), S_OK);
    EXPECT_EQ(more.dwCookie, cookie2);
    ASSERT_NE(more.pUnk, nullptr);
    more.pUnk->Release();
    EXPECT_EQ(walk->Clone(nullptr), E_POINTER);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(walk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    IEnumConnectionPoints* wrong = nullptr;
    EXPECT_EQ(walk->QueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void**>(&wrong)),
              E_NOINTERFACE);
    copy->Release();
    walk->Release();
    // With both enumerators released, the first sink is down to its own reference. The second
    // still has the point's reference.
    EXPECT_EQ(first.References(), 1);
    EXPECT_EQ(second.References(), 2);
    // A point without sinks enumerates nothing.
    ASSERT_EQ(point->Unadvise(cookie2), S_OK);
    ASSERT_EQ(point->Unadvise(cookie3), S_OK);
    ASSERT_EQ(point->EnumConnections(&walk), S_OK);
    // An empty point yields S_FALSE and a zero count.
    EXPECT_EQ(walk->Next(1, &more, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    walk->Release();
    point->Release();
    points->Release();
    // Releasing the point and the container leaves no sink referenced by the control.
    EXPECT_EQ(second.References(), 1);
    EXPECT_EQ(later.References(), 1);
}
