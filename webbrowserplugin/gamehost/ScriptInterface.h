// The page script interface both front ends offer: the 45 methods and 15
// events with their numbers (the control's dispatch identifiers), names and
// parameter and result types. The game host's handlers are in ScriptTable.h;
// the layout alone is also what a test browser needs to call the methods.
#pragma once

#include "ScriptValue.h"

constexpr int kScriptMethodCount = 45;
constexpr int kScriptEventCount = 15;
constexpr int kMaxScriptParameters = 4;

struct ScriptMethod {
  int number;  // 1..45
  const char* name;
  int parameterCount;
  ScriptType parameters[kMaxScriptParameters];
  const char* parameterNames[kMaxScriptParameters];
  ScriptType result;
};

struct ScriptEvent {
  int number;  // 1..15
  const char* name;
  int argumentCount;
  ScriptType arguments[2];
  const char* argumentNames[2];
};

// Event numbers, for the host and the front ends.
enum ScriptEventNumber {
  kEventOnInit = 1,
  kEventOnUpdateStateChanged = 2,
  kEventOnReadyForUpdate = 3,
  kEventOnUpdateTaskCountChanged = 4,
  kEventOnUpdateFileSuccess = 5,
  kEventOnUpdateFileFailed = 6,
  kEventOnUpdateResourceGroupSuccess = 7,
  kEventOnUpdateResourceGroupFailed = 8,
  kEventOnUpdateProgressChanged = 9,
  kEventOnUpdateSpeedChanged = 10,
  kEventOnRunGameSuccess = 11,
  kEventOnRunGameFailed = 12,
  kEventOnLoadingGameProgressChanged = 13,
  kEventOnGameEvent = 14,
  kEventOnGameExit = 15,
};

// The tables, in number order (entry i has number i + 1).
extern const ScriptMethod kScriptMethods[kScriptMethodCount];
extern const ScriptEvent kScriptEvents[kScriptEventCount];

// Lookups; null for an unknown number or name (names match exactly).
const ScriptMethod* FindScriptMethod(int number);
const ScriptMethod* FindScriptMethodByName(const char* name);
const ScriptEvent* FindScriptEvent(int number);
const ScriptEvent* FindScriptEventByName(const char* name);
