/*
 * Maps each numbered script method to a handler that works on the game loader, its file system or
 * the key routing, and runs a page call after checking it against the method table.
 * InvokeScriptMethod looks up the method by number and checks the context, the argument count and
 * each argument's type against the table. It then calls kHandlers[number - 1] with the
 * already-typed values. Handlers read their arguments by position without further checks and
 * answer in the method's result type, and most turn a missing file system into false, zero or
 * empty text.
 */
#include "ScriptTable.h"

#include <windows.h>

#include <string>

#include "GameLoader.h"
#include "HostText.h"
#include "KeyRouting.h"
#include "ModuleVersion.h"
#include "StrictTextConversion.h"
#include "TextConversion.h"

namespace {

// A handler gets args only after InvokeScriptMethod has checked them: exactly the method's
// parameter count, each of the table's type, so a handler may read a[i].field directly.
typedef ScriptValue (*Handler)(const ScriptContext& context, const ScriptValue* args);

// The update-info name and take-off list buffers; each is forced to end in NUL at its last unit
// after the call, so a full buffer gives at most 259 or 1023 characters.
constexpr uint32_t kInfoNameSize = 260;
constexpr uint32_t kTakeOffSize = 1024;

// May be null, and handlers check for that: they answer false, 0, 0.0 or empty text, except
// GetUpdateState, which falls back to the loader's last update state.
FileSystem::IFileSystem* Files(const ScriptContext& context) {
  return context.loader->GetFileSystem();
}

// The six handlers that add, remove or query a single key all take this layout: a uint32 followed
// by three bools.
KeyCombination KeyOf(const ScriptValue* args) {
  return KeyCombination{args[0].uint32Value, args[1].boolValue, args[2].boolValue,
                        args[3].boolValue};
}

ScriptValue True() { return ScriptValue::Bool(true); }
ScriptValue False() { return ScriptValue::Bool(false); }

// The key handlers forward to the key routing: each setter and clear answers true whatever the
// routing did, and each Is handler answers the routing's current state.
ScriptValue ClearPassKey(const ScriptContext& c, const ScriptValue*) {
  c.keys->ClearPassKeys();
  return True();
}
ScriptValue AddPassKey(const ScriptContext& c, const ScriptValue* a) {
  c.keys->AddPassKey(KeyOf(a));
  return True();
}
ScriptValue RemovePassKey(const ScriptContext& c, const ScriptValue* a) {
  c.keys->RemovePassKey(KeyOf(a));
  return True();
}
ScriptValue IsPassKey(const ScriptContext& c, const ScriptValue* a) {
  return ScriptValue::Bool(c.keys->IsPassKey(KeyOf(a)));
}
ScriptValue ClearInterceptKey(const ScriptContext& c, const ScriptValue*) {
  c.keys->ClearInterceptKeys();
  return True();
}
ScriptValue AddInterceptKey(const ScriptContext& c, const ScriptValue* a) {
  c.keys->AddInterceptKey(KeyOf(a));
  return True();
}
ScriptValue RemoveInterceptKey(const ScriptContext& c, const ScriptValue* a) {
  c.keys->RemoveInterceptKey(KeyOf(a));
  return True();
}
ScriptValue IsInterceptKey(const ScriptContext& c, const ScriptValue* a) {
  return ScriptValue::Bool(c.keys->IsInterceptKey(KeyOf(a)));
}
ScriptValue SetPassAllKey(const ScriptContext& c, const ScriptValue* a) {
  c.keys->SetPassAllKeys(a[0].boolValue);
  return True();
}
ScriptValue IsPassAllKey(const ScriptContext& c, const ScriptValue*) {
  return ScriptValue::Bool(c.keys->IsPassAllKeys());
}
ScriptValue SetInterceptAllKey(const ScriptContext& c, const ScriptValue* a) {
  c.keys->SetInterceptAllKeys(a[0].boolValue);
  return True();
}
ScriptValue IsInterceptAllKey(const ScriptContext& c, const ScriptValue*) {
  return ScriptValue::Bool(c.keys->IsInterceptAllKeys());
}
ScriptValue SetInterceptMouseMessage(const ScriptContext& c, const ScriptValue* a) {
  c.keys->SetInterceptMouseMessages(a[0].boolValue);
  return True();
}
ScriptValue IsInterceptMouseMessage(const ScriptContext& c, const ScriptValue*) {
  return ScriptValue::Bool(c.keys->IsInterceptMouseMessages());
}

// Both front ends hand the page's name over as UTF-16, so that the control
// and the Netscape-API plug-in spell it alike; the host keeps it as UTF-8,
// as the launcher's configuration does. Half of a surrogate pair makes no
// UTF-8 and no product.
ScriptValue SetProduct(const ScriptContext& c, const ScriptValue* a) {
  // A refused name answers false without calling the loader, so the page sees it as a failed
  // SetProduct.
  std::string name;
  // The loader takes the name as a C string: a NUL, a control character like
  // any other that a product name may not hold, would cut it to another name.
  if (!Utf16ToUtf8Strictly(a[0].wideText, &name) || name.find('\0') != std::string::npos) {
    c.loader->Log(2, "Set product refused: the name is not a plain folder name.");
    return ScriptValue::Bool(false);
  }
  // The three uint32 arguments reach the loader unchanged, and its answer is the result.
  return ScriptValue::Bool(
      c.loader->SetProduct(name.c_str(), a[1].uint32Value, a[2].uint32Value, a[3].uint32Value));
}

ScriptValue IsFileReady(const ScriptContext& c, const ScriptValue* a) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->IsFileReady(a[0].text.c_str()));
}

// A name longer than a take-off buffer can carry would never leave its list
// and would block every name queued after it.
bool FitsTakeOffList(const std::string& name) { return name.size() <= kMaxUpdateNameLength; }

// The request is logged before any check, so refused names are logged too; a name longer than
// kMaxUpdateNameLength answers false without reaching the file system.
ScriptValue UpdateFile(const ScriptContext& c, const ScriptValue* a) {
  c.loader->Log(0, "Update file %s", a[0].text.c_str());
  FileSystem::IFileSystem* files = Files(c);
  if (files == nullptr || !FitsTakeOffList(a[0].text)) return False();
  // The fixed text "default" goes as the second argument here and in UpdateResourceGroup.
  return ScriptValue::Bool(files->UpdateFile(a[0].text.c_str(), "default"));
}

ScriptValue IsResourceGroupReady(const ScriptContext& c, const ScriptValue* a) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->IsResourceGroupReady(a[0].text.c_str()));
}

ScriptValue UpdateResourceGroup(const ScriptContext& c, const ScriptValue* a) {
  c.loader->Log(0, "Update resource group %s", a[0].text.c_str());
  FileSystem::IFileSystem* files = Files(c);
  if (files == nullptr || !FitsTakeOffList(a[0].text)) return False();
  return ScriptValue::Bool(files->UpdateResourceGroup(a[0].text.c_str(), "default"));
}

ScriptValue GetUpdateTaskCount(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::UInt32(files != nullptr ? static_cast<uint32_t>(files->GetUpdateTaskCount())
                                              : 0u);
}

ScriptValue GetUpdateSpeed(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Float(files != nullptr ? files->GetUpdateSpeed() : 0.0f);
}

// Asks the file system about the update at the page's index and formats its name, totals and
// speed; no file system, or a false answer, gives empty text rather than a failed call.
ScriptValue GetUpdateInfo(const ScriptContext& c, const ScriptValue* a) {
  FileSystem::IFileSystem* files = Files(c);
  if (files == nullptr) return ScriptValue::Text("");
  char name[kInfoNameSize] = {};
  int total = 0;
  int done = 0;
  float speed = 0.0f;
  if (!files->GetUpdateInfo(static_cast<int>(a[0].uint32Value), name, sizeof name, &total, &done,
                            &speed)) {
    return ScriptValue::Text("");
  }
  // Ends the name even when the file system filled all 260 bytes without a NUL.
  name[sizeof name - 1] = '\0';
  return ScriptValue::Text(FormatUpdateInfo(name, total, done, speed));
}

ScriptValue IsReadyForUpdate(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->IsReadyForUpdate());
}

ScriptValue GetUpdateState(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  // The page gets a state name even without a file system, from the state the loader last
  // recorded.
  int32_t state = files != nullptr ? files->GetUpdateState() : c.loader->GetLastUpdateState();
  return ScriptValue::Text(UpdateStateName(state));
}

ScriptValue RunGame(const ScriptContext& c, const ScriptValue* a) {
  // Read first: a listener of the events RunGame fires may destroy the host.
  const bool control = c.loader->GetFlavour() == HostFlavour::InternetExplorer;
  bool started = c.loader->RunGame(a[0].wideText.c_str());
  // The control flavour answers true whether or not the game started, while the Netscape flavour
  // answers RunGame's own result; only the local flags are read after the call.
  return control ? True() : ScriptValue::Bool(started);
}

ScriptValue IsInitGame(const ScriptContext& c, const ScriptValue*) {
  return ScriptValue::Bool(c.loader->IsInitPending());
}
ScriptValue GetInitGameProgress(const ScriptContext& c, const ScriptValue*) {
  return ScriptValue::Float(c.loader->GetInitProgress());
}
ScriptValue IsGameRuning(const ScriptContext& c, const ScriptValue*) {
  return ScriptValue::Bool(c.loader->IsGameRunning());
}
ScriptValue StopGame(const ScriptContext& c, const ScriptValue*) {
  c.loader->Stop();
  return True();
}

// Works like GetUpdateInfo, but the update is chosen by file name; GetResourceGroupUpdateInfo
// below does the same by group name.
ScriptValue GetFileUpdateInfo(const ScriptContext& c, const ScriptValue* a) {
  FileSystem::IFileSystem* files = Files(c);
  if (files == nullptr) return ScriptValue::Text("");
  char name[kInfoNameSize] = {};
  int total = 0;
  int done = 0;
  float speed = 0.0f;
  if (!files->GetFileUpdateInfo(a[0].text.c_str(), name, sizeof name, &total, &done, &speed)) {
    return ScriptValue::Text("");
  }
  name[sizeof name - 1] = '\0';
  return ScriptValue::Text(FormatUpdateInfo(name, total, done, speed));
}

ScriptValue GetResourceGroupUpdateInfo(const ScriptContext& c, const ScriptValue* a) {
  FileSystem::IFileSystem* files = Files(c);
  if (files == nullptr) return ScriptValue::Text("");
  char name[kInfoNameSize] = {};
  int total = 0;
  int done = 0;
  float speed = 0.0f;
  if (!files->GetResourceGroupUpdateInfo(a[0].text.c_str(), name, sizeof name, &total, &done,
                                         &speed)) {
    return ScriptValue::Text("");
  }
  name[sizeof name - 1] = '\0';
  return ScriptValue::Text(FormatUpdateInfo(name, total, done, speed));
}

ScriptValue IsAllResourceGroupsReady(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->IsAllResourceGroupsReady());
}
ScriptValue UpdateAllResourceGroups(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->UpdateAllResourceGroups());
}
ScriptValue IsAllReady(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->IsAllReady());
}
ScriptValue UpdateAll(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->UpdateAll());
}

ScriptValue EnableIdleUpdate(const ScriptContext& c, const ScriptValue* a) {
  FileSystem::IFileSystem* files = Files(c);
  bool result = files != nullptr && files->EnableIdleUpdate(a[0].boolValue);
  // The file system is asked in both flavours, so idle update is switched even when the Netscape
  // flavour then answers true whatever the outcome.
  if (c.loader->GetFlavour() == HostFlavour::Netscape) return True();
  return ScriptValue::Bool(result);
}

ScriptValue IsIdleUpdateEnabled(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->IsIdleUpdateEnabled());
}
ScriptValue IsIdleUpdateFinishied(const ScriptContext& c, const ScriptValue*) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr && files->IsIdleUpdateFinishied());
}
ScriptValue SetIdleUpdateInfo(const ScriptContext& c, const ScriptValue* a) {
  FileSystem::IFileSystem* files = Files(c);
  return ScriptValue::Bool(files != nullptr &&
                           files->SetIdleUpdateInfo(a[0].int32Value, a[1].int32Value));
}

// Selects which of the file system's four lists TakeOffList reads, so one body serves all four
// take-off handlers.
typedef bool (FileSystem::IFileSystem::*TakeOff)(char*, uint32_t);

// No file system or a false answer gives empty text; buffer[0] is cleared first, so a true answer
// that writes nothing also reads as empty.
ScriptValue TakeOffList(const ScriptContext& c, TakeOff takeOff) {
  FileSystem::IFileSystem* files = Files(c);
  if (files == nullptr) return ScriptValue::Text("");
  char buffer[kTakeOffSize];
  buffer[0] = '\0';
  if (!(files->*takeOff)(buffer, sizeof buffer)) return ScriptValue::Text("");
  buffer[sizeof buffer - 1] = '\0';
  return ScriptValue::Text(buffer);
}

ScriptValue TakeOffUpdatedFiles(const ScriptContext& c, const ScriptValue*) {
  return TakeOffList(c, &FileSystem::IFileSystem::TakeOffUpdatedFiles);
}
ScriptValue TakeOffUpdateFailedFiles(const ScriptContext& c, const ScriptValue*) {
  return TakeOffList(c, &FileSystem::IFileSystem::TakeOffUpdateFailedFiles);
}
ScriptValue TakeOffUpdatedResourceGroups(const ScriptContext& c, const ScriptValue*) {
  return TakeOffList(c, &FileSystem::IFileSystem::TakeOffUpdatedResourceGroups);
}
ScriptValue TakeOffUpdateFailedResourceGroups(const ScriptContext& c, const ScriptValue*) {
  return TakeOffList(c, &FileSystem::IFileSystem::TakeOffUpdateFailedResourceGroups);
}

// Reads the file version of the loader's module; a failed read gives empty text, and the last unit
// is set to NUL so a full buffer still ends.
ScriptValue GetVersion(const ScriptContext& c, const ScriptValue*) {
  wchar_t buffer[kModuleVersionBufferUnits];
  if (!GetModuleFileVersion(c.loader->GetModuleHandle(), buffer)) {
    return ScriptValue::WideText(L"");
  }
  buffer[kModuleVersionBufferUnits - 1] = L'\0';
  return ScriptValue::WideText(buffer);
}

// Only a bare file name, loaded from the system folder: a page must not be
// able to run the DllMain of a library it placed anywhere else.
bool IsBareFileName(const std::wstring& name) {
  // For example L"x.dll" passes, L"..\\x.dll" fails at its backslash and L"c:x.dll" at its colon,
  // because a drive-relative name would resolve outside the system folder.
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c == L'\\' || c == L'/' || c == L':' || c < 0x20) return false;
  }
  return true;
}

// Answers only whether the named library loads from the system folder: the library is freed as
// soon as it has loaded.
ScriptValue CanLoadSystemDll(const ScriptContext&, const ScriptValue* a) {
  const std::wstring& name = a[0].wideText;
  if (!IsBareFileName(name)) return False();
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // 0 means the call failed, and MAX_PATH or more is the size the folder would need, in which case
  // the buffer holds no usable path.
  if (length == 0 || length >= MAX_PATH) return False();
  std::wstring path(folder, length);
  // The separator is added only when missing, so a folder that already ends in a backslash does
  // not get a doubled one.
  if (path.back() != L'\\') path += L'\\';
  path += name;
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) return False();
  FreeLibrary(module);
  return True();
}

// Must stay in kScriptMethods order, because entry i runs method number i + 1: inserting or moving
// a handler shifts every later method onto the wrong handler and argument layout.
const Handler kHandlers[kScriptMethodCount] = {
    ClearPassKey,
    AddPassKey,
    RemovePassKey,
    IsPassKey,
    ClearInterceptKey,
    AddInterceptKey,
    RemoveInterceptKey,
    IsInterceptKey,
    SetPassAllKey,
    IsPassAllKey,
    SetInterceptAllKey,
    IsInterceptAllKey,
    SetInterceptMouseMessage,
    IsInterceptMouseMessage,
    SetProduct,
    IsFileReady,
    UpdateFile,
    IsResourceGroupReady,
    UpdateResourceGroup,
    GetUpdateTaskCount,
    GetUpdateSpeed,
    GetUpdateInfo,
    IsReadyForUpdate,
    GetUpdateState,
    RunGame,
    IsInitGame,
    GetInitGameProgress,
    IsGameRuning,
    StopGame,
    GetFileUpdateInfo,
    GetResourceGroupUpdateInfo,
    IsAllResourceGroupsReady,
    UpdateAllResourceGroups,
    IsAllReady,
    UpdateAll,
    EnableIdleUpdate,
    IsIdleUpdateEnabled,
    IsIdleUpdateFinishied,
    SetIdleUpdateInfo,
    TakeOffUpdatedFiles,
    TakeOffUpdateFailedFiles,
    TakeOffUpdatedResourceGroups,
    TakeOffUpdateFailedResourceGroups,
    GetVersion,
    CanLoadSystemDll,
};

}  // namespace

ScriptCallStatus InvokeScriptMethod(const ScriptContext& context, int number,
                                    const ScriptValue* args, size_t count, ScriptValue* result) {
  // Cleared first, so every failing status leaves *result Void.
  if (result != nullptr) *result = ScriptValue();
  const ScriptMethod* method = FindScriptMethod(number);
  // A null loader, key routing or result is reported as UnknownMethod, the same as a number
  // outside 1..45.
  if (method == nullptr || context.loader == nullptr || context.keys == nullptr ||
      result == nullptr) {
    return ScriptCallStatus::UnknownMethod;
  }
  // The count must equal the table's exactly: AddPassKey needs 4, and a call with 3 stops here
  // before any handler runs.
  if (count != static_cast<size_t>(method->parameterCount) || (count > 0 && args == nullptr)) {
    return ScriptCallStatus::WrongArgumentCount;
  }
  for (size_t i = 0; i < count; ++i) {
    // Types must match exactly and nothing is converted here; a uint32 argument where the table
    // has int32 fails the call.
    if (args[i].type != method->parameters[i]) return ScriptCallStatus::WrongArgumentType;
  }
  *result = kHandlers[number - 1](context, args);
  return ScriptCallStatus::Ok;
}
