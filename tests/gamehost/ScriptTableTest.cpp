// The script table driven directly with neutral values.
#include <windows.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameHostTestSupport.h"
#include "GameLoader.h"
#include "KeyRouting.h"
#include "ScriptTable.h"
#include "TextConversion.h"
#include "ScriptedFileSystem.h"

using namespace GameHostTest;

namespace {

// Short alias so each case table row fits on one line.
typedef ScriptValue V;

// Checks that the method table is dense. Entry i carries number i + 1, its name is unique, name
// lookup returns that same entry, and every declared parameter has a non-Void type and a name.
// Numbers 0 and 46 fall outside the 45 entries.
TEST(ScriptTableLayoutTest, MethodsAreNumberedOneTo45WithUniqueNames) {
  std::set<std::string> names;
  for (int i = 0; i < kScriptMethodCount; ++i) {
    EXPECT_EQ(i + 1, kScriptMethods[i].number);
    EXPECT_TRUE(names.insert(kScriptMethods[i].name).second) << kScriptMethods[i].name;
    EXPECT_EQ(&kScriptMethods[i], FindScriptMethodByName(kScriptMethods[i].name));
    for (int p = 0; p < kScriptMethods[i].parameterCount; ++p) {
      EXPECT_NE(ScriptType::Void, kScriptMethods[i].parameters[p]);
      EXPECT_NE(nullptr, kScriptMethods[i].parameterNames[p]);
    }
  }
  EXPECT_EQ(nullptr, FindScriptMethod(0));
  EXPECT_EQ(nullptr, FindScriptMethod(46));
  EXPECT_EQ(nullptr, FindScriptMethodByName("attachEvent"));
  EXPECT_EQ(nullptr, FindScriptMethodByName("runGame")) << "names match exactly";
}

// Spot-checks a subset of entries by number, comparing each one's name, parameter count and result
// type.
TEST(ScriptTableLayoutTest, KnownMethodsSitAtTheirNumbers) {
  struct Known {
    int number;
    const char* name;
    int parameters;
    ScriptType result;
  } known[] = {{1, "ClearPassKey", 0, ScriptType::Bool},
               {2, "AddPassKey", 4, ScriptType::Bool},
               {15, "SetProduct", 4, ScriptType::Bool},
               {20, "GetUpdateTaskCount", 0, ScriptType::UInt32},
               {21, "GetUpdateSpeed", 0, ScriptType::Float},
               {22, "GetUpdateInfo", 1, ScriptType::Text},
               {25, "RunGame", 1, ScriptType::Bool},
               {28, "IsGameRuning", 0, ScriptType::Bool},
               {38, "IsIdleUpdateFinishied", 0, ScriptType::Bool},
               {39, "SetIdleUpdateInfo", 2, ScriptType::Bool},
               {43, "TakeOffUpdateFailedResourceGroups", 0, ScriptType::Text},
               {44, "GetVersion", 0, ScriptType::WideText},
               {45, "CanLoadSystemDll", 1, ScriptType::Bool}};
  for (const Known& k : known) {
    const ScriptMethod* method = FindScriptMethod(k.number);
    ASSERT_NE(nullptr, method);
    EXPECT_STREQ(k.name, method->name);
    EXPECT_EQ(k.parameters, method->parameterCount) << k.name;
    EXPECT_EQ(k.result, method->result) << k.name;
  }
  // Both RunGame's and CanLoadSystemDll's first parameter are UTF-16. A narrow Text argument is
  // refused for them, as ArgumentErrorsFailTheCall shows.
  EXPECT_EQ(ScriptType::WideText, FindScriptMethod(25)->parameters[0]);
  EXPECT_EQ(ScriptType::WideText, FindScriptMethod(45)->parameters[0]);
  // The product name reaches the host as UTF-16 from both front ends, so
  // that they spell its folder alike.
  EXPECT_EQ(ScriptType::WideText, FindScriptMethod(15)->parameters[0]);
  // SetIdleUpdateInfo's second parameter is signed.
  EXPECT_EQ(ScriptType::Int32, FindScriptMethod(39)->parameters[1]);
}

TEST(ScriptTableLayoutTest, EventsAreNumberedOneTo15) {
  const char* names[] = {"OnInit",
                         "OnUpdateStateChanged",
                         "OnReadyForUpdate",
                         "OnUpdateTaskCountChanged",
                         "OnUpdateFileSuccess",
                         "OnUpdateFileFailed",
                         "OnUpdateResourceGroupSuccess",
                         "OnUpdateResourceGroupFailed",
                         "OnUpdateProgressChanged",
                         "OnUpdateSpeedChanged",
                         "OnRunGameSuccess",
                         "OnRunGameFailed",
                         "OnLoadingGameProgressChanged",
                         "OnGameEvent",
                         "OnGameExit"};
  for (int i = 0; i < kScriptEventCount; ++i) {
    EXPECT_EQ(i + 1, kScriptEvents[i].number);
    EXPECT_STREQ(names[i], kScriptEvents[i].name);
    EXPECT_EQ(&kScriptEvents[i], FindScriptEventByName(names[i]));
  }
  // Spot-checks the argument shapes of three events looked up through their number constants.
  EXPECT_EQ(2, FindScriptEvent(kEventOnGameEvent)->argumentCount);
  EXPECT_EQ(ScriptType::WideText, FindScriptEvent(kEventOnGameExit)->arguments[0]);
  EXPECT_EQ(ScriptType::UInt32, FindScriptEvent(kEventOnRunGameFailed)->arguments[0]);
}

// Each test gets a private log folder, the scripted file system installed as the loader's factory,
// key routing at its defaults, and a product name of its own.
class ScriptTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateLogFolder();
    files.Install();
    keys.ResetToDefaults();
    product = UniqueProduct("st");
  }
  void TearDown() override {
    // The loader goes first, so it lets go of the scripted file system before the seam is removed
    // and the product folder is deleted.
    loader.reset();
    ScriptedFileSystem::Uninstall();
    RemoveFolder(ProductFolder(product));
  }

  // Must run before Call. Calling it again replaces the loader, which is how one test runs both
  // flavours. The module is what Init receives; GetVersion reads its version.
  void Start(HostFlavour flavour, HMODULE module = nullptr) {
    loader.reset(new GameLoader(flavour));
    loader->Init(&owner, module, nullptr);
    context.loader = loader.get();
    context.keys = &keys;
  }

  // Fails the test unless the call returns Ok and the result's type is the table's declared
  // result. The result is still returned, default-constructed, when the call fails.
  ScriptValue Call(int number, std::vector<ScriptValue> args = {}) {
    ScriptValue result;
    ScriptCallStatus status =
        InvokeScriptMethod(context, number, args.data(), args.size(), &result);
    EXPECT_EQ(ScriptCallStatus::Ok, status) << FindScriptMethod(number)->name;
    if (status == ScriptCallStatus::Ok) {
      EXPECT_EQ(FindScriptMethod(number)->result, result.type) << FindScriptMethod(number)->name;
    }
    return result;
  }

  // FormatValue renders bools as "true"/"false", floats without trailing zeros ("0.5", "2.5") and
  // integers in decimal.
  std::string CallText(int number, std::vector<ScriptValue> args = {}) {
    return FormatValue(Call(number, args));
  }

  ScriptedFileSystem files;
  RecordingOwner owner;
  KeyRouting keys;
  std::unique_ptr<GameLoader> loader;
  // Both the loader and keys pointers stay null until Start fills them.
  ScriptContext context = {nullptr, nullptr};
  std::string product;
};

// One call made before any SetProduct: its number, its arguments and the formatted result expected
// from each flavour. The control column is the InternetExplorer flavour.
struct NoProductCase {
  int number;
  std::vector<ScriptValue> args;
  std::string netscape;
  std::string control;
};

// Argument order matches AddPassKey's four parameters: the key code, then the Ctrl, Alt and Shift
// flags.
std::vector<ScriptValue> KeyArgs(uint32_t key, bool ctrl, bool alt, bool shift) {
  return {V::UInt32(key), V::Bool(ctrl), V::Bool(alt), V::Bool(shift)};
}

// Covers methods 16 to 44. The flavours differ only on 25, where the control answers true and the
// plug-in false, and on 36, where the plug-in answers true and the control false. Method 24
// reports "Disabled" without a product.
std::vector<NoProductCase> NoProductCases() {
  return {
      {16, {V::Text("a.txt")}, "false", "false"},
      {17, {V::Text("a.txt")}, "false", "false"},
      {18, {V::Text("group")}, "false", "false"},
      {19, {V::Text("group")}, "false", "false"},
      {20, {}, "0", "0"},
      {21, {}, "0", "0"},
      {22, {V::UInt32(0)}, "", ""},
      {23, {}, "false", "false"},
      {24, {}, "Disabled", "Disabled"},
      {25, {V::WideText(L"param")}, "false", "true"},
      {26, {}, "false", "false"},
      {27, {}, "0", "0"},
      {28, {}, "false", "false"},
      {29, {}, "true", "true"},
      {30, {V::Text("a.txt")}, "", ""},
      {31, {V::Text("group")}, "", ""},
      {32, {}, "false", "false"},
      {33, {}, "false", "false"},
      {34, {}, "false", "false"},
      {35, {}, "false", "false"},
      {36, {V::Bool(true)}, "true", "false"},
      {37, {}, "false", "false"},
      {38, {}, "false", "false"},
      {39, {V::Int32(1), V::Int32(2)}, "false", "false"},
      {40, {}, "", ""},
      {41, {}, "", ""},
      {42, {}, "", ""},
      {43, {}, "", ""},
      {44, {}, "", ""},
  };
}

TEST_F(ScriptTableTest, EveryMethodWithoutProductInBothFlavours) {
  for (HostFlavour flavour : {HostFlavour::Netscape, HostFlavour::InternetExplorer}) {
    // The second Start replaces the first loader. owner.events is never cleared, so the check
    // after the second pass covers calls from both flavours.
    Start(flavour);
    for (const NoProductCase& c : NoProductCases()) {
      const std::string& expected = flavour == HostFlavour::Netscape ? c.netscape : c.control;
      EXPECT_EQ(expected, CallText(c.number, c.args)) << FindScriptMethod(c.number)->name;
    }
    EXPECT_TRUE(owner.events.empty()) << "no method without product fires an event";
  }
  // Even without a product, the cases passing "a.txt" and "group" write these lines to the plug-in
  // log.
  std::string log = PluginLogText();
  EXPECT_NE(std::string::npos, log.find("Update file a.txt\r\n"));
  EXPECT_NE(std::string::npos, log.find("Update resource group group\r\n"));
}

TEST_F(ScriptTableTest, ArgumentErrorsFailTheCall) {
  Start(HostFlavour::Netscape);
  // Starts as Bool, so the final type check proves that a failed call leaves the result Void.
  ScriptValue result = V::Bool(true);
  ScriptValue one = V::Text("x");
  EXPECT_EQ(ScriptCallStatus::UnknownMethod, InvokeScriptMethod(context, 0, nullptr, 0, &result));
  EXPECT_EQ(ScriptCallStatus::UnknownMethod, InvokeScriptMethod(context, 46, nullptr, 0, &result));
  // Too many arguments: method 1 takes none.
  EXPECT_EQ(ScriptCallStatus::WrongArgumentCount,
            InvokeScriptMethod(context, 1, &one, 1, &result));
  // Too few: method 16 takes one.
  EXPECT_EQ(ScriptCallStatus::WrongArgumentCount,
            InvokeScriptMethod(context, 16, nullptr, 0, &result));
  EXPECT_EQ(ScriptCallStatus::WrongArgumentType,
            InvokeScriptMethod(context, 22, &one, 1, &result));
  std::vector<ScriptValue> key = KeyArgs(0x41, false, false, false);
  // Index 2 is the Alt flag; an Int32 where a Bool belongs is refused.
  key[2] = V::Int32(1);
  EXPECT_EQ(ScriptCallStatus::WrongArgumentType,
            InvokeScriptMethod(context, 2, key.data(), key.size(), &result));
  ScriptValue narrow = V::Text("p");
  EXPECT_EQ(ScriptCallStatus::WrongArgumentType,
            InvokeScriptMethod(context, 25, &narrow, 1, &result))
      << "RunGame takes UTF-16 text";
  EXPECT_EQ(ScriptType::Void, result.type);
  EXPECT_FALSE(loader->IsGameLoaded());
}

// Method 4 tests membership of a set that method 3 removes from and method 1 clears. Method 8
// tests membership of a set that method 6 adds to and method 7 removes from. The Shift flag is
// part of the key, which is why the Alt+Shift+F4 check answers false. Adding twice and removing
// once empties it, so the set holds each key once. Methods 9/10, 11/12 and 13/14 are setter/getter
// pairs. Flag 14 starts true; flags 10 and 12 start false. Method 5 clears the set that method 8
// reads.
TEST_F(ScriptTableTest, KeySetsAndFlags) {
  Start(HostFlavour::Netscape);
  EXPECT_EQ("true", CallText(4, KeyArgs(0x73, false, true, false))) << "Alt+F4 by default";
  EXPECT_EQ("false", CallText(4, KeyArgs(0x73, false, true, true)));
  EXPECT_EQ("true", CallText(4, KeyArgs(0x7A, false, false, false))) << "F11 by default";
  EXPECT_EQ("false", CallText(8, KeyArgs(0x52, false, false, true)));
  EXPECT_EQ("true", CallText(6, KeyArgs(0x52, false, false, true)));
  EXPECT_EQ("true", CallText(6, KeyArgs(0x52, false, false, true)));
  EXPECT_EQ("true", CallText(8, KeyArgs(0x52, false, false, true)));
  EXPECT_EQ("true", CallText(7, KeyArgs(0x52, false, false, true)));
  EXPECT_EQ("false", CallText(8, KeyArgs(0x52, false, false, true))) << "held once";
  EXPECT_EQ("true", CallText(3, KeyArgs(0x7A, false, false, false)));
  EXPECT_EQ("false", CallText(4, KeyArgs(0x7A, false, false, false)));
  EXPECT_EQ("true", CallText(1));
  EXPECT_EQ("false", CallText(4, KeyArgs(0x73, false, true, false)));
  EXPECT_EQ("false", CallText(10));
  EXPECT_EQ("true", CallText(9, {V::Bool(true)}));
  EXPECT_EQ("true", CallText(10));
  EXPECT_EQ("false", CallText(12));
  EXPECT_EQ("true", CallText(11, {V::Bool(true)}));
  EXPECT_EQ("true", CallText(12));
  EXPECT_EQ("true", CallText(14));
  EXPECT_EQ("true", CallText(13, {V::Bool(false)}));
  EXPECT_EQ("false", CallText(14));
  EXPECT_EQ("true", CallText(6, KeyArgs(0x20, true, false, false)));
  EXPECT_EQ("true", CallText(5));
  EXPECT_EQ("false", CallText(8, KeyArgs(0x20, true, false, false)));
}

TEST_F(ScriptTableTest, FileSystemMethodsWithProduct) {
  Start(HostFlavour::Netscape);
  // The product travels as UTF-16. The three numbers are passed through unchanged; the test only
  // needs SetProduct to succeed.
  EXPECT_EQ("true", CallText(15, {V::WideText(Utf8ToWide(product)), V::UInt32(3), V::UInt32(10), V::UInt32(5)}));
  files.workers[1] = WorkerInfo{"data/a.bin", 4, 1, 1.0f};
  files.updateState = 3;
  files.lists[0] = "a;b";
  EXPECT_EQ("true", CallText(16, {V::Text("x")}));
  EXPECT_EQ("true", CallText(17, {V::Text("short/name")}));
  // 1022 characters is the longest name accepted; at 1023 characters both the file form (17) and
  // the group form (19) answer false.
  EXPECT_EQ("true", CallText(17, {V::Text(std::string(1022, 'n'))}));
  EXPECT_EQ("false", CallText(17, {V::Text(std::string(1023, 'n'))}))
      << "a name no take-off buffer could carry is refused";
  EXPECT_EQ("false", CallText(19, {V::Text(std::string(1023, 'g'))}));
  EXPECT_EQ(2u, files.updateFileNames.size());
  // Worker 0 has no scripted entry, so GetUpdateInfo answers false and the result is empty text.
  // Worker 1's fields are joined with ';' and its speed is printed with six decimals.
  EXPECT_EQ("", CallText(22, {V::UInt32(0)}));
  EXPECT_EQ("data/a.bin;4;1;1.000000", CallText(22, {V::UInt32(1)}));
  // Methods 30 and 31 echo the name given to them, with the fixed numbers ScriptedFileSystem
  // answers for files and for groups.
  EXPECT_EQ("x;100;25;1.500000", CallText(30, {V::Text("x")}));
  EXPECT_EQ("g;-3;7;0.250000", CallText(31, {V::Text("g")}));
  // updateState 3 is reported by name.
  EXPECT_EQ("UpdatingResourceGroupConfig", CallText(24));
  // Method 40 takes off list 0, the updated files, which the file system clears on the way out.
  EXPECT_EQ("a;b", CallText(40));
  EXPECT_EQ("", CallText(40)) << "taken off once";
  EXPECT_EQ("true", CallText(36, {V::Bool(true)})) << "the plug-in always answers true";
  // GetUpdateSpeed's fixed 2.5 is formatted without trailing zeros.
  EXPECT_EQ("2.5", CallText(21));
}

TEST_F(ScriptTableTest, ControlAnswersTheIdleUpdateResult) {
  Start(HostFlavour::InternetExplorer);
  EXPECT_EQ("true", CallText(15, {V::WideText(Utf8ToWide(product)), V::UInt32(3), V::UInt32(10), V::UInt32(5)}));
  EXPECT_EQ("false", CallText(36, {V::Bool(true)}));
}

// One tick reads update state 4. The failed RunGame leaves the state method 24 reports at that
// last value, and method 23 answers false.
TEST_F(ScriptTableTest, UpdateStateAfterRunGameIsTheLastReported) {
  Start(HostFlavour::Netscape);
  EXPECT_EQ("true", CallText(15, {V::WideText(Utf8ToWide(product)), V::UInt32(3), V::UInt32(10), V::UInt32(5)}));
  files.updateState = 4;
  loader->OnTimer();
  EXPECT_EQ("false", CallText(25, {V::WideText(L"")})) << "no game.dll in the folder";
  EXPECT_EQ("UpdatingFileListConfig", CallText(24));
  EXPECT_EQ("false", CallText(23));
}

TEST_F(ScriptTableTest, GetVersionReadsTheFrontEndsOwnLibrary) {
  // The version comes from the module handed to Init, not from the host's own library.
  HMODULE module = LoadLibraryA((ProgramFolder() + "sample_game.dll").c_str());
  ASSERT_NE(nullptr, module);
  Start(HostFlavour::Netscape, module);
  ScriptValue version = Call(44);
  EXPECT_EQ(ScriptType::WideText, version.type);
  EXPECT_EQ(L"1.2.3.4", version.wideText);
  // The loader is destroyed before the module it was given is freed.
  loader.reset();
  FreeLibrary(module);
}

// A library named like a system one is planted in the program folder, which is made the current
// directory. A bare name must still resolve only from the system folder; the planted copy must
// never load. Full paths, UNC paths, relative and drive-relative forms, empty names and absent
// libraries all answer false.
TEST_F(ScriptTableTest, CanLoadSystemDllTakesBareNamesFromTheSystemFolder) {
  Start(HostFlavour::Netscape);
  std::string programFolder = ProgramFolder();
  ASSERT_TRUE(InstallSampleGame(programFolder, "game", "", "plantedsys.dll"));
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  ASSERT_TRUE(SetCurrentDirectoryA(programFolder.c_str()));
  EXPECT_EQ("false", CallText(45, {V::WideText(L"plantedsys.dll")}));
  // The current directory is restored before the log check, so a failure below does not leave the
  // process in the program folder.
  SetCurrentDirectoryA(current);
  EXPECT_FALSE(SampleLogHas(programFolder, "Load")) << "the planted library never ran";
  DeleteFileA((programFolder + "plantedsys.dll").c_str());

  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ("true", CallText(45, {V::WideText(L"kernel32.dll")}));
  EXPECT_EQ("true", CallText(45, {V::WideText(L"version.dll")}));
  EXPECT_EQ("false", CallText(45, {V::WideText(std::wstring(system) + L"\\kernel32.dll")}));
  EXPECT_EQ("false", CallText(45, {V::WideText(L"\\\\server\\share\\x.dll")}));
  EXPECT_EQ("false", CallText(45, {V::WideText(L"..\\kernel32.dll")}));
  EXPECT_EQ("false", CallText(45, {V::WideText(L"c:kernel32.dll")}));
  EXPECT_EQ("false", CallText(45, {V::WideText(L"")}));
  EXPECT_EQ("false", CallText(45, {V::WideText(L"no_such_library_here.dll")}));
}

// After SetProduct, a sample game with a pending init and two loading steps is installed. RunGame
// starts it and method 26 is true while it loads. Each tick advances one step: progress 0.5 after
// the first, and after the second loading ends (26 false) and the game runs (28 true). The events
// arrive in that order. Method 29 then ends the game and unloads it.
TEST_F(ScriptTableTest, RunGameThroughTheTableFiresItsEvents) {
  Start(HostFlavour::Netscape);
  EXPECT_EQ("true", CallText(15, {V::WideText(Utf8ToWide(product)), V::UInt32(3), V::UInt32(10), V::UInt32(5)}));
  ASSERT_TRUE(InstallSampleGame(ProductFolder(product), "game",
                                "init_pending=1\nstep.1=0,0,0,0.5\nstep.2=0,1,0,1\n"));
  EXPECT_EQ("true", CallText(25, {V::WideText(L"p")}));
  EXPECT_EQ("true", CallText(26));
  loader->OnTimer();
  EXPECT_EQ("0.5", CallText(27));
  loader->OnTimer();
  EXPECT_EQ("false", CallText(26));
  EXPECT_EQ("true", CallText(28));
  EXPECT_EQ(std::vector<std::string>({"OnLoadingGameProgressChanged(0.5)",
                                      "OnLoadingGameProgressChanged(1)", "OnRunGameSuccess"}),
            owner.events);
  EXPECT_EQ("true", CallText(29));
  EXPECT_EQ("false", CallText(28));
  EXPECT_FALSE(loader->IsGameLoaded());
}

}  // namespace
