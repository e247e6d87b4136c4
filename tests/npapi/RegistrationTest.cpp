// Self-registration of the plug-in: the per-user key always, the
// per-machine key only for an administrator (chosen through the
// administrator seam, which Wine would otherwise always answer yes).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "BrowserRun.h"
#include "Registry.h"

namespace {

// The plug-in's key, looked up and deleted under both the per-user and the per-machine root; every
// test checks one of the two roots against the same path.
const wchar_t kPluginKey[] = L"Software\\MozillaPlugins\\@kvtplayer.velmor-game.example";
const char kLibrary[] = "npkvtplayer_loopback.dll";

typedef HRESULT(WINAPI* ServerFunction)();

// Returns the REG_SZ value of the plug-in key, or the marker "(no key)" or "(no value)". A value
// of any other type counts as absent, so the tests can compare the result to a text directly.
std::wstring ReadValue(HKEY root, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kPluginKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"(no key)";
  wchar_t value[2048] = {};
  // One character short of the buffer, so a value that fills it still ends with the zero the
  // buffer was initialised with.
  DWORD size = sizeof(value) - sizeof(wchar_t);
  DWORD type = 0;
  LONG result =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return L"(no value)";
  return value;
}

bool KeyExists(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kPluginKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void RemoveKeys() {
  DeleteRegistryTree(HKEY_CURRENT_USER, kPluginKey);
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, kPluginKey);
}

// Sets the administrator answer for its own lifetime; the destructor deletes the variable, so a
// later test does not inherit the answer. Child processes started meanwhile inherit the
// environment, which is how regsvr32 gets the answer too.
class AdministratorAnswer {
 public:
  explicit AdministratorAnswer(bool administrator) {
    SetEnvironmentVariableA("VELMOR_TEST_ADMINISTRATOR", administrator ? "1" : "0");
  }
  ~AdministratorAnswer() { SetEnvironmentVariableA("VELMOR_TEST_ADMINISTRATOR", nullptr); }
};

class LoadedPlugin {
 public:
  // Loads only the library from the test folder, with no Netscape start-up. If the load fails,
  // Ordinal returns null, which the tests' ASSERT_NE catches.
  LoadedPlugin() : module_(LoadLibraryA((TestFolder() + kLibrary).c_str())) {}
  ~LoadedPlugin() {
    if (module_) FreeLibrary(module_);
  }
  ServerFunction Ordinal(int ordinal) const {
    return module_ ? reinterpret_cast<ServerFunction>(reinterpret_cast<void*>(
                         GetProcAddress(module_, MAKEINTRESOURCEA(ordinal))))
                   : nullptr;
  }

 private:
  HMODULE module_;
};

// 24 is the length of "npkvtplayer_loopback.dll". The ASSERT_GE stops the test before substr if
// Path came back as a short marker such as "(no value)". Version may be in either spelling.
void ExpectValues(HKEY root) {
  const std::wstring path = ReadValue(root, L"Path");
  ASSERT_GE(path.size(), 24u);
  EXPECT_EQ(L"npkvtplayer_loopback.dll", path.substr(path.size() - 24));
  EXPECT_EQ(L"Dorv game player", ReadValue(root, L"Name"));
  EXPECT_EQ(L"Velmor Games Example Ltd.", ReadValue(root, L"Vendor"));
  const std::wstring version = ReadValue(root, L"Version");
  EXPECT_TRUE(version == L"1, 0, 0" || version == L"1.0.0.1");
}

// Run once with an administrator answer and once without. The keys are removed before and after
// each run, so a key left by another test cannot satisfy KeyExists.
class Registration : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { RemoveKeys(); }
  void TearDown() override { RemoveKeys(); }
};

TEST_P(Registration, WritesPerUserAlwaysAndPerMachineForAnAdministrator) {
  const bool administrator = GetParam();
  AdministratorAnswer answer(administrator);
  LoadedPlugin plugin;
  // Ordinal 4 registers and ordinal 5 unregisters, both returning an HRESULT.
  ServerFunction registerServer = plugin.Ordinal(4);
  ASSERT_NE(nullptr, registerServer);
  EXPECT_EQ(S_OK, registerServer());
  ExpectValues(HKEY_CURRENT_USER);
  EXPECT_EQ(administrator, KeyExists(HKEY_LOCAL_MACHINE));
  if (administrator) ExpectValues(HKEY_LOCAL_MACHINE);
}

TEST_P(Registration, UnregisterRemovesPerMachineOnlyForAnAdministrator) {
  const bool administrator = GetParam();
  ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginKey, L"Path", L"x"));
  // A subkey under the per-user key, so only removing the whole tree leaves KeyExists false.
  ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, (std::wstring(kPluginKey) + L"\\sub").c_str(),
                                L"Path", L"x"));
  // A per-machine key set in advance, so that a non-administrator's unregistration visibly leaves
  // it in place.
  ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, kPluginKey, L"Path", L"x"));
  AdministratorAnswer answer(administrator);
  LoadedPlugin plugin;
  ServerFunction unregisterServer = plugin.Ordinal(5);
  ASSERT_NE(nullptr, unregisterServer);
  EXPECT_EQ(S_OK, unregisterServer());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER));
  EXPECT_EQ(!administrator, KeyExists(HKEY_LOCAL_MACHINE));
  // Nothing left to remove is no failure.
  EXPECT_EQ(S_OK, unregisterServer());
}

TEST_P(Registration, Regsvr32RegistersAndUnregisters) {
  const bool administrator = GetParam();
  AdministratorAnswer answer(administrator);
  const std::string library = TestFolder() + kLibrary;
  // Registers and then unregisters; after "/s /u" no key may remain in either root, including the
  // per-machine key an administrator's run wrote.
  for (const char* options : {"/s", "/s /u"}) {
    std::string command = "regsvr32.exe " + std::string(options) + " \"" + library + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // The command is passed as a writable buffer because CreateProcessA may modify it. A null
    // environment lets regsvr32 inherit the administrator variable.
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
    // Starts at a non-zero code, so a failed GetExitCodeProcess is not read as success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, code) << command;
    if (std::string(options) == "/s") {
      ExpectValues(HKEY_CURRENT_USER);
      EXPECT_EQ(administrator, KeyExists(HKEY_LOCAL_MACHINE));
    }
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
}

// A version block without one of the texts: the values before it are
// written and stay, the rest are not, and registration fails.
struct PartialCase {
  const char* library;
  // How many leading values of that order exist after the failed registration.
  int written;  // of Path, Name, Vendor, Version
};

class PartialVersionBlock : public ::testing::TestWithParam<PartialCase> {
 protected:
  void SetUp() override { RemoveKeys(); }
  void TearDown() override { RemoveKeys(); }
};

TEST_P(PartialVersionBlock, KeepsTheValuesWrittenBeforeTheMissingOne) {
  const PartialCase& c = GetParam();
  AdministratorAnswer answer(false);
  HMODULE module = LoadLibraryA((TestFolder() + c.library + ".dll").c_str());
  ASSERT_NE(nullptr, module);
  auto registerServer = reinterpret_cast<ServerFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(4))));
  ASSERT_NE(nullptr, registerServer);
  // The missing text makes registration fail even though earlier values were written.
  EXPECT_EQ(E_FAIL, registerServer());
  FreeLibrary(module);
  const wchar_t* const names[] = {L"Path", L"Name", L"Vendor", L"Version"};
  const wchar_t* const texts[] = {nullptr, L"Dorv game player", L"Velmor Games Example Ltd.",
                                  L"1.0.0.1"};
  for (int i = 0; i < 4; ++i) {
    const std::wstring value = ReadValue(HKEY_CURRENT_USER, names[i]);
    // Path has no fixed text; it must contain the library's name, widened one character at a time,
    // which holds for these ASCII names.
    if (i >= c.written) {
      EXPECT_EQ(L"(no value)", value) << i;
    } else if (texts[i] == nullptr) {
      EXPECT_NE(std::wstring::npos, value.find(std::wstring(c.library, c.library +
                                                              std::strlen(c.library))))
          << i;
    } else {
      EXPECT_EQ(texts[i], value) << i;
    }
  }
}

// For example, without_company_name with 2 keeps Path and Name, while Vendor and Version must read
// "(no value)".
INSTANTIATE_TEST_SUITE_P(
    Blocks, PartialVersionBlock,
    ::testing::Values(PartialCase{"npkvtplayer_without_english_translation", 1},
                      PartialCase{"npkvtplayer_without_product_name", 1},
                      PartialCase{"npkvtplayer_without_company_name", 2},
                      PartialCase{"npkvtplayer_without_file_version", 3}),
    [](const ::testing::TestParamInfo<PartialCase>& info) {
      // Strips the common "npkvtplayer_" prefix, so a case is named, for example,
      // "without_file_version".
      return std::string(info.param.library + std::strlen("npkvtplayer_"));
    });

INSTANTIATE_TEST_SUITE_P(Answers, Registration, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Administrator" : "User");
                         });

}  // namespace
