// The page's product name as the control gets it (a BSTR through its
// dispatch interface): the product's data folder and the registry value of
// its install folder take the spelling of the table that the launcher and
// the Netscape-API plug-in take too, in whichever of the code pages 1252, 950
// and 949 this runs, and the game gets the name itself; names that may not
// name a folder are refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ControlFixture.h"
#include "ProductNameTable.h"
#include "Registry.h"
#include "TextConversion.h"

using namespace activex_test;
using namespace kvtplayer;

namespace {

const char kPathKey[] = "software\\dorvgame\\path";

class ControlProductName : public ControlGameTest {
protected:
    // SetProduct through dispatch; the control's answer.
    bool SetProduct(IDispatch* control, const std::wstring& name)
    {
        VARIANT r;
        // The whole string, a NUL in it too.
        VARIANT text;
        V_VT(&text) = VT_BSTR;
        V_BSTR(&text) = SysAllocStringLen(name.data(), UINT(name.size()));
        EXPECT_EQ(CallByName(control, L"SetProduct",
                             {text, Uint(5), Uint(524288000), Uint(104857600)}, &r),
                  S_OK);
        return V_BOOL(&r) == VARIANT_TRUE;
    }

    static bool EndsWith(const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

TEST_F(ControlProductName, EveryNameOfTheTableTakesTheSharedSpelling)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    CkvtplayerCtrl* ctrl = static_cast<CkvtplayerCtrl*>(static_cast<comcontrol::OleControl*>(control));
    const std::wstring suffix = L"-ax" + std::to_wstring(GetCurrentProcessId());
    for (const ProductNameTable::Case& c : ProductNameTable::kCases) {
        ASSERT_NE(ProductNameTable::Spelling(c), nullptr) << "no spelling for code page " << GetACP();
        const std::wstring name = ProductNameTable::TestName(c, suffix);
        const std::string folderName = ProductNameTable::TestSpelling(c, WideToUtf8(suffix));
        SCOPED_TRACE(WideToUtf8(name));
        ProductNameTable::WholeNameLock lock;
        ASSERT_TRUE(lock.Held());
        const std::string install = "C:\\Games\\" + std::to_string(&c - ProductNameTable::kCases);
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, AnsiToWide(kPathKey).c_str(),
                                      AnsiToWide(folderName).c_str(), AnsiToWide(install).c_str()));
        ASSERT_TRUE(SetProduct(control, name));
        folder = ctrl->Loader().GetDataFolder();
        EXPECT_TRUE(EndsWith(folder, "\\dorvgame\\" + folderName + "\\")) << folder;
        EXPECT_EQ(folder, files.dataFolder);
        EXPECT_EQ(install + "\\data.pak", files.packagePath) << "the launcher's registry value";
        EXPECT_EQ(WideToUtf8(name), files.productName) << "the update servers get the name as UTF-8";

        ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", ""));
        VARIANT r;
        ASSERT_EQ(CallByName(control, L"RunGame", {Text(L"")}, &r), S_OK);
        EXPECT_EQ(GameHostTest::SampleParam(folder, "productName"), WideToUtf8(name));
        ASSERT_EQ(CallByName(control, L"StopGame", {}, &r), S_OK);

        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kPathKey, 0, KEY_SET_VALUE, &key));
        RegDeleteValueA(key, folderName.c_str());
        RegCloseKey(key);
        GameHostTest::RemoveFolder(folder);
    }
    folder.clear();
    container.Unsite();
    control->Release();
}

TEST_F(ControlProductName, NamesThatMayNotNameAFolderAreRefused)
{
    TestContainer container(true);
    RecordingSink sink(kEventIid);
    IDispatch* control = CreateSited(container, sink);
    ASSERT_NE(control, nullptr);
    const std::wstring refused[] = {L"", L"..", L"Velmor?", L"a\\b", L"NUL", L"lpt3.log",
                                    L"kvtplayer", L"kvtPLAYER",
                                    L"x" + std::wstring(1, wchar_t(0xD800)),
                                    // Not "Velmor": the name goes on after the NUL.
                                    std::wstring(L"Velmor\0Other", 12)};
    for (const std::wstring& name : refused) {
        files.productName.clear();
        EXPECT_FALSE(SetProduct(control, name)) << WideToUtf8(name);
        EXPECT_TRUE(files.productName.empty()) << "no file system for " << WideToUtf8(name);
    }
    container.Unsite();
    control->Release();
}

} // namespace
