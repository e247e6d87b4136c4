// The page script interface shared by both front ends (its layout is in
// ScriptInterface.h) and one neutral handler per method. A front end converts
// its own variants to the parameter types of the layout, calls
// InvokeScriptMethod and converts the result back.
#pragma once

#include <cstddef>

#include "ScriptInterface.h"
#include "ScriptValue.h"

class GameLoader;
class KeyRouting;

// What a front end hands to the methods: its game host and its key sets and
// flags (both owned by the front-end object).
struct ScriptContext {
  GameLoader* loader;
  KeyRouting* keys;
};

enum class ScriptCallStatus {
  Ok,
  UnknownMethod,
  WrongArgumentCount,
  WrongArgumentType,
};

// Runs method number with args, which must match the table's parameter
// types exactly (the front end converts first). On Ok, *result holds a value
// of the method's result type. Any other status is a failed script call and
// leaves *result Void. Page events may fire from inside the call, and a
// listener may destroy the host and the front end with it: once a handler's
// call that can fire has returned, nothing of context is touched again.
ScriptCallStatus InvokeScriptMethod(const ScriptContext& context, int number,
                                    const ScriptValue* args, size_t count, ScriptValue* result);
