/*
 * Implements one Netscape-API plug-in instance on top of the shared game host. init registers the
 * script names, resets the keys, attaches the browser's window, starts the loader with this object
 * as its owner, takes the message hook and fires OnInit, and it starts the tick timer only if the
 * instance survived that event. Page calls reach Invoke by identifier. They go either to a table
 * method, whose variants are converted, run through InvokeScriptMethod and converted back, or to
 * the attach and detach methods that keep retained listeners per event name. The host's events
 * come back through FirePageEvent to FireEvent, and shut undoes init in an order that keeps ticks
 * and events away from a host that is shutting down.
 */
#include "NPKVTPlayerCtrl.h"

#include "BrowserFunctions.h"
#include "MessageHook.h"
#include "NPKVTPlayerScriptableObject.h"
#include "NpScriptValues.h"
#include "PluginModule.h"

// The names the page calls besides the table's method names; RegisterMethods turns them into
// identifiers.
const char* const NPKVTPlayerCtrl::kAttachEventName = "attachEvent";
const char* const NPKVTPlayerCtrl::kDetachEventName = "detachEvent";

namespace {

const char kPluginName[] = "NPKVTPlayer";
const char kPluginDescription[] = "Net Scape Dorv game player";

}  // namespace

// window_ is built from loader_ and keys_, which are declared before it and so already
// constructed; reordering the members would hand it unconstructed objects.
NPKVTPlayerCtrl::NPKVTPlayerCtrl(NPP npp)
    : loader_(HostFlavour::Netscape),
      npp_(npp),
      npWindow_(nullptr),
      window_(loader_, keys_),
      scriptableObject_(nullptr),
      timerWindow_(nullptr),
      initialized_(false),
      holdsHook_(false) {
  keys_.Clear();
}

NPKVTPlayerCtrl::~NPKVTPlayerCtrl() { shut(); }

// A null window answers false before anything is set up; once OnInit has fired, the answer is true
// even if a listener destroyed the instance.
bool NPKVTPlayerCtrl::init(NPWindow* window) {
  if (!window) return false;
  RegisterMethods();
  keys_.ResetToDefaults();
  HWND hwnd = static_cast<HWND>(window->window);
  window_.AttachWindow(hwnd);
  npWindow_ = window;
  loader_.Init(this, PluginModuleHandle(), hwnd);
  // holdsHook_ records a successful Acquire, so shut releases the hook exactly once however often
  // init runs.
  if (!holdsHook_) holdsHook_ = MessageHook::Acquire(::GetModuleHandleW(nullptr));
  HostToken::Hold hold(Token());
  FireEvent("OnInit", nullptr, 0);
  // A listener destroyed this instance during OnInit: returning at once keeps every member
  // untouched and leaves the timer unstarted.
  if (!hold.Alive()) return true;
  StartTimer(hwnd);
  initialized_ = true;
  return true;
}

// The destructor calls shut again; the cleared hook flag, timer window and scriptable object
// pointer make those steps do nothing the second time.
void NPKVTPlayerCtrl::shut() {
  MessageHook::ForgetTarget(&window_);
  if (holdsHook_) {
    MessageHook::Release();
    holdsHook_ = false;
  }
  // No tick may reach the host once it is shutting down.
  StopTimer();
  loader_.Exit();
  ClearEventListeners();
  window_.DetachWindow();
  if (scriptableObject_) {
    NPKVTPlayerScriptableObject* object = scriptableObject_;
    // The member is cleared before the object is told and released, so nothing reached from those
    // calls can find the old pointer.
    scriptableObject_ = nullptr;
    object->ForgetInstance();
    NPN_ReleaseObject(object);
  }
  keys_.Clear();
  npWindow_ = nullptr;
  initialized_ = false;
}

// A null window leaves window_ attached to the previous window; the timer moves only after init,
// and only when the window handle changed.
NPError NPKVTPlayerCtrl::SetWindow(NPWindow* window) {
  HWND hwnd = window ? static_cast<HWND>(window->window) : nullptr;
  if (hwnd) {
    window_.AttachWindow(hwnd);
    // The timer follows the window, so a replaced window keeps the ticks.
    if (initialized_ && timerWindow_ != hwnd) {
      StopTimer();
      StartTimer(hwnd);
    }
  }
  npWindow_ = window;
  return NPERR_NO_ERROR;
}

NPError NPKVTPlayerCtrl::NewStream(NPMIMEType, NPStream*, NPBool, uint16_t*) {
  return NPERR_NO_ERROR;
}

NPError NPKVTPlayerCtrl::DestroyStream(NPStream*, NPError) { return NPERR_NO_ERROR; }

// Unknown variables also answer NPERR_NO_ERROR and leave value untouched.
NPError NPKVTPlayerCtrl::GetValue(NPPVariable variable, void* value) {
  switch (variable) {
    case NPPVpluginNameString:
      if (value) *static_cast<const char**>(value) = kPluginName;
      break;
    case NPPVpluginDescriptionString:
      if (value) *static_cast<const char**>(value) = kPluginDescription;
      break;
    case NPPVpluginScriptableNPObject:
      if (value) *static_cast<NPObject**>(value) = GetScriptableObject();
      break;
    default:
      break;
  }
  return NPERR_NO_ERROR;
}

// Creates the object once and keeps that creation reference until shut; each call hands the
// browser an extra retained reference.
NPObject* NPKVTPlayerCtrl::GetScriptableObject() {
  if (!scriptableObject_) {
    NPObject* created = NPN_CreateObject(npp_, NPKVTPlayerScriptableObject::Class());
    scriptableObject_ = created ? NPKVTPlayerScriptableObject::FromObject(created) : nullptr;
  }
  if (!scriptableObject_) return nullptr;
  return NPN_RetainObject(scriptableObject_);
}

// Identifiers are the map keys; the browser gives the same identifier for the same name, so
// running this again overwrites the same entries, and a name with no identifier is skipped.
void NPKVTPlayerCtrl::RegisterMethods() {
  for (const ScriptMethod& method : kScriptMethods) {
    NPIdentifier id = NPN_GetStringIdentifier(method.name);
    if (id) methodTable_[id] = MethodEntry{&method, false};
  }
  NPIdentifier attach = NPN_GetStringIdentifier(kAttachEventName);
  if (attach) methodTable_[attach] = MethodEntry{nullptr, true};
  NPIdentifier detach = NPN_GetStringIdentifier(kDetachEventName);
  if (detach) methodTable_[detach] = MethodEntry{nullptr, false};
}

bool NPKVTPlayerCtrl::HasMethod(NPIdentifier name) {
  return methodTable_.find(name) != methodTable_.end();
}

bool NPKVTPlayerCtrl::Invoke(NPIdentifier name, const NPVariant* args, uint32_t count,
                             NPVariant* result) {
  auto found = methodTable_.find(name);
  if (found == methodTable_.end()) return false;
  const MethodEntry entry = found->second;
  if (!entry.method) return entry.attach ? AttachEvent(args, count) : DetachEvent(args, count);
  return InvokeTableMethod(*entry.method, args, count, result);
}

// Fewer arguments than the method needs fail, and extra ones are ignored: AddPassKey called with 5
// arguments runs on the first 4.
bool NPKVTPlayerCtrl::InvokeTableMethod(const ScriptMethod& method, const NPVariant* args,
                                        uint32_t count, NPVariant* result) {
  const uint32_t needed = static_cast<uint32_t>(method.parameterCount);
  if (count < needed || (needed > 0 && !args)) return false;
  ScriptValue values[kMaxScriptParameters];
  for (uint32_t i = 0; i < needed; ++i) {
    if (!ToScriptValue(args[i], method.parameters[i], &values[i])) return false;
  }
  ScriptValue answer;
  const ScriptContext context = {&loader_, &keys_};
  // The method may fire events whose listeners destroy this instance: from
  // here on only the locals and the browser's result are touched.
  if (InvokeScriptMethod(context, method.number, values, needed, &answer) !=
      ScriptCallStatus::Ok) {
    return false;
  }
  if (!result) return true;
  return ToResultVariant(answer, result);
}

// Needs a non-empty text name first and a non-null object second; any arguments after those two
// are ignored.
bool NPKVTPlayerCtrl::ReadListenerArguments(const NPVariant* args, uint32_t count,
                                            std::string* name, NPObject** listener) {
  if (count < 2 || !args) return false;
  if (!ReadTextArgument(args[0], name) || name->empty()) return false;
  if (args[1].type != NPVariantType_Object || !args[1].value.objectValue) return false;
  *listener = args[1].value.objectValue;
  return true;
}

// Each attach retains the listener, so one listener attached twice is listed, called and released
// twice.
bool NPKVTPlayerCtrl::AttachEvent(const NPVariant* args, uint32_t count) {
  std::string name;
  NPObject* listener = nullptr;
  if (!ReadListenerArguments(args, count, &name, &listener)) return false;
  NPObject* retained = NPN_RetainObject(listener);
  if (!retained) return false;
  eventListeners_[name].push_back(retained);
  return true;
}

// An unknown name or listener still answers true; only the first matching entry is removed, so a
// listener attached twice needs two detaches.
bool NPKVTPlayerCtrl::DetachEvent(const NPVariant* args, uint32_t count) {
  std::string name;
  NPObject* listener = nullptr;
  if (!ReadListenerArguments(args, count, &name, &listener)) return false;
  auto found = eventListeners_.find(name);
  if (found == eventListeners_.end()) return true;
  std::vector<NPObject*>& list = found->second;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == listener) {
      list.erase(it);
      NPN_ReleaseObject(listener);
      break;
    }
  }
  return true;
}

// The map is swapped out first, so eventListeners_ is already empty while the releases run.
void NPKVTPlayerCtrl::ClearEventListeners() {
  std::map<std::string, std::vector<NPObject*>> listeners;
  listeners.swap(eventListeners_);
  for (auto& entry : listeners) {
    for (NPObject* listener : entry.second) NPN_ReleaseObject(listener);
  }
}

size_t NPKVTPlayerCtrl::ListenerCount(const std::string& name) const {
  auto found = eventListeners_.find(name);
  return found == eventListeners_.end() ? 0 : found->second.size();
}

void NPKVTPlayerCtrl::FireEvent(const char* name, const NPVariant* args, uint32_t count) {
  if (!npp_ || !name) return;
  auto found = eventListeners_.find(name);
  if (found == eventListeners_.end() || found->second.empty()) return;
  // Each listener of the copy holds a reference of its own, so one that a
  // listener detaches (or that shut releases) stays valid until its turn.
  std::vector<NPObject*> listeners;
  for (NPObject* listener : found->second) {
    if (NPObject* retained = NPN_RetainObject(listener)) listeners.push_back(retained);
  }
  // Copied to a local because the instance, and npp_ with it, may be gone after any listener
  // returns; from here on the loop and the final releases touch only locals.
  const NPP npp = npp_;
  HostToken::Hold hold(Token());
  for (NPObject* listener : listeners) {
    NPVariant result = VoidVariant();
    NPN_InvokeDefault(npp, listener, args, count, &result);
    NPN_ReleaseVariantValue(&result);
    // Destroyed by that listener: this object and the browser's record of
    // the instance may both be gone.
    if (!hold.Alive()) break;
  }
  for (NPObject* listener : listeners) NPN_ReleaseObject(listener);
}

void NPKVTPlayerCtrl::FirePageEvent(int number, const char* name, const ScriptValue* args,
                                    size_t count) {
  // number is not used: only the name selects listeners, and arguments keeps the variant form of
  // args alive for the whole delivery.
  EventArguments arguments(args, count);
  FireEvent(name, arguments.Data(), arguments.Count());
}

// An elapse of 0 is raised by Windows to its minimum interval; timerWindow_ is set only when
// SetTimer succeeds, so StopTimer kills only a timer that exists.
void NPKVTPlayerCtrl::StartTimer(HWND window) {
  if (window && ::SetTimer(window, kTimerId, 0, nullptr)) timerWindow_ = window;
}

// Safe to call repeatedly: with no timer window it only clears the field.
void NPKVTPlayerCtrl::StopTimer() {
  if (timerWindow_) ::KillTimer(timerWindow_, kTimerId);
  timerWindow_ = nullptr;
}
