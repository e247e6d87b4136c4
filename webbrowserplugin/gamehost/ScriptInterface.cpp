/*
 * Tables that describe the scripting interface: 45 methods and 15 events. Each entry has its
 * number, name, argument count, argument types and names, and for methods a result type. Entries
 * are listed in number order from 1, so lookup by number indexes the array directly. Lookup by
 * name scans the table for an exact, case-sensitive match and returns null when nothing matches.
 */
#include "ScriptInterface.h"

#include <cstring>

namespace {

// Short aliases keep each table row readable.
typedef ScriptType T;
constexpr T kVoid = T::Void;
constexpr T kBool = T::Bool;
constexpr T kInt = T::Int32;
constexpr T kUInt = T::UInt32;
constexpr T kFloat = T::Float;
constexpr T kText = T::Text;
constexpr T kWide = T::WideText;

// Fills both the type list and the name list of a row. A key is a virtual-key code and three
// modifier flags, the same four fields MessageHook builds into a KeyCombination. Unused slots
// always hold Void with a null name.
#define KEY_PARAMS {kUInt, kBool, kBool, kBool}, {"uKey", "bCtrl", "bAlt", "bShift"}
#define NO_PARAMS {kVoid, kVoid, kVoid, kVoid}, {nullptr, nullptr, nullptr, nullptr}
#define ONE_PARAM(type, name) {type, kVoid, kVoid, kVoid}, {name, nullptr, nullptr, nullptr}

}  // namespace

// Row order: number, name, argument count, four argument types, four argument names, result type.
// The argument count says how many leading slots are used. Each row's number must equal its
// position plus one, or FindScriptMethod returns the wrong entry.
const ScriptMethod kScriptMethods[kScriptMethodCount] = {
    {1, "ClearPassKey", 0, NO_PARAMS, kBool},
    {2, "AddPassKey", 4, KEY_PARAMS, kBool},
    {3, "RemovePassKey", 4, KEY_PARAMS, kBool},
    {4, "IsPassKey", 4, KEY_PARAMS, kBool},
    {5, "ClearInterceptKey", 0, NO_PARAMS, kBool},
    {6, "AddInterceptKey", 4, KEY_PARAMS, kBool},
    {7, "RemoveInterceptKey", 4, KEY_PARAMS, kBool},
    {8, "IsInterceptKey", 4, KEY_PARAMS, kBool},
    {9, "SetPassAllKey", 1, ONE_PARAM(kBool, "bPass"), kBool},
    {10, "IsPassAllKey", 0, NO_PARAMS, kBool},
    {11, "SetInterceptAllKey", 1, ONE_PARAM(kBool, "bIntercept"), kBool},
    {12, "IsInterceptAllKey", 0, NO_PARAMS, kBool},
    {13, "SetInterceptMouseMessage", 1, ONE_PARAM(kBool, "bIntercept"), kBool},
    {14, "IsInterceptMouseMessage", 0, NO_PARAMS, kBool},
    {15,
     "SetProduct",
     4,
     {kWide, kUInt, kUInt, kUInt},
     {"pbstrProduct", "uMaxUpdateThreadCount", "uMaxPackageSize", "uMaxDeltaPackageSize"},
     kBool},
    {16, "IsFileReady", 1, ONE_PARAM(kText, "pbstrFile"), kBool},
    {17, "UpdateFile", 1, ONE_PARAM(kText, "pbstrFile"), kBool},
    {18, "IsResourceGroupReady", 1, ONE_PARAM(kText, "pbstrResourceGroup"), kBool},
    {19, "UpdateResourceGroup", 1, ONE_PARAM(kText, "pbstrResourceGroup"), kBool},
    {20, "GetUpdateTaskCount", 0, NO_PARAMS, kUInt},
    {21, "GetUpdateSpeed", 0, NO_PARAMS, kFloat},
    {22, "GetUpdateInfo", 1, ONE_PARAM(kUInt, "uIndex"), kText},
    {23, "IsReadyForUpdate", 0, NO_PARAMS, kBool},
    {24, "GetUpdateState", 0, NO_PARAMS, kText},
    {25, "RunGame", 1, ONE_PARAM(kWide, "pbstrParam"), kBool},
    {26, "IsInitGame", 0, NO_PARAMS, kBool},
    {27, "GetInitGameProgress", 0, NO_PARAMS, kFloat},
    {28, "IsGameRuning", 0, NO_PARAMS, kBool},
    {29, "StopGame", 0, NO_PARAMS, kBool},
    {30, "GetFileUpdateInfo", 1, ONE_PARAM(kText, "pbstrFile"), kText},
    {31, "GetResourceGroupUpdateInfo", 1, ONE_PARAM(kText, "pbstrResourceGroup"), kText},
    {32, "IsAllResourceGroupsReady", 0, NO_PARAMS, kBool},
    {33, "UpdateAllResourceGroups", 0, NO_PARAMS, kBool},
    {34, "IsAllReady", 0, NO_PARAMS, kBool},
    {35, "UpdateAll", 0, NO_PARAMS, kBool},
    {36, "EnableIdleUpdate", 1, ONE_PARAM(kBool, "bEnable"), kBool},
    {37, "IsIdleUpdateEnabled", 0, NO_PARAMS, kBool},
    {38, "IsIdleUpdateFinishied", 0, NO_PARAMS, kBool},
    {39,
     "SetIdleUpdateInfo",
     2,
     {kInt, kInt, kVoid, kVoid},
     {"lLevel", "lMap", nullptr, nullptr},
     kBool},
    {40, "TakeOffUpdatedFiles", 0, NO_PARAMS, kText},
    {41, "TakeOffUpdateFailedFiles", 0, NO_PARAMS, kText},
    {42, "TakeOffUpdatedResourceGroups", 0, NO_PARAMS, kText},
    {43, "TakeOffUpdateFailedResourceGroups", 0, NO_PARAMS, kText},
    {44, "GetVersion", 0, NO_PARAMS, kWide},
    {45, "CanLoadSystemDll", 1, ONE_PARAM(kWide, "pbstrFile"), kBool},
};

// Events have two argument slots and no result type. The same rule holds: number equals position
// plus one. OnGameEvent is the only event that uses both slots.
const ScriptEvent kScriptEvents[kScriptEventCount] = {
    {1, "OnInit", 0, {kVoid, kVoid}, {nullptr, nullptr}},
    {2, "OnUpdateStateChanged", 1, {kText, kVoid}, {"pbstrState", nullptr}},
    {3, "OnReadyForUpdate", 0, {kVoid, kVoid}, {nullptr, nullptr}},
    {4, "OnUpdateTaskCountChanged", 1, {kUInt, kVoid}, {"uTaskCount", nullptr}},
    {5, "OnUpdateFileSuccess", 1, {kText, kVoid}, {"pbstrFile", nullptr}},
    {6, "OnUpdateFileFailed", 1, {kText, kVoid}, {"pbstrFile", nullptr}},
    {7, "OnUpdateResourceGroupSuccess", 1, {kText, kVoid}, {"pbstrResourceGroup", nullptr}},
    {8, "OnUpdateResourceGroupFailed", 1, {kText, kVoid}, {"pbstrResourceGroup", nullptr}},
    {9, "OnUpdateProgressChanged", 1, {kFloat, kVoid}, {"fProgress", nullptr}},
    {10, "OnUpdateSpeedChanged", 1, {kFloat, kVoid}, {"fSpeed", nullptr}},
    {11, "OnRunGameSuccess", 0, {kVoid, kVoid}, {nullptr, nullptr}},
    {12, "OnRunGameFailed", 1, {kUInt, kVoid}, {"uErrorCode", nullptr}},
    {13, "OnLoadingGameProgressChanged", 1, {kFloat, kVoid}, {"fProgress", nullptr}},
    {14, "OnGameEvent", 2, {kWide, kWide}, {"pbstrEvent", "pbstrParam"}},
    {15, "OnGameExit", 1, {kWide, kVoid}, {"pbstrReturnCode", nullptr}},
};

// Any number outside 1 to the count gives null. Example: 25 reads index 24, which is RunGame; 0
// and 46 give null.
const ScriptMethod* FindScriptMethod(int number) {
  if (number < 1 || number > kScriptMethodCount) return nullptr;
  return &kScriptMethods[number - 1];
}

const ScriptMethod* FindScriptMethodByName(const char* name) {
  // A null name gives null rather than reaching strcmp.
  if (name == nullptr) return nullptr;
  for (const ScriptMethod& method : kScriptMethods) {
    // The names are distinct, so the first match is the only one. The match is case-sensitive, so
    // "rungame" finds nothing.
    if (std::strcmp(method.name, name) == 0) return &method;
  }
  return nullptr;
}

// Example: 14 reads index 13, which is OnGameEvent; 0 and 16 give null.
const ScriptEvent* FindScriptEvent(int number) {
  if (number < 1 || number > kScriptEventCount) return nullptr;
  return &kScriptEvents[number - 1];
}

const ScriptEvent* FindScriptEventByName(const char* name) {
  // A null name gives null; otherwise the events are scanned in order for an exact, case-sensitive
  // match, and null is returned when none matches.
  if (name == nullptr) return nullptr;
  for (const ScriptEvent& event : kScriptEvents) {
    if (std::strcmp(event.name, name) == 0) return &event;
  }
  return nullptr;
}
