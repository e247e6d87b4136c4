/*
 * Decides whether a key or mouse message is passed on or intercepted, using two key sets and three
 * flags that the page sets. The order of the checks in DecideKey sets which rule wins.
 */
#include "KeyRouting.h"

namespace {

// Windows virtual-key codes: Shift, Ctrl and Alt, then F1, F4, F11 and F24.
constexpr uint32_t kKeyShift = 0x10;
constexpr uint32_t kKeyControl = 0x11;
constexpr uint32_t kKeyMenu = 0x12;
constexpr uint32_t kKeyF1 = 0x70;
constexpr uint32_t kKeyF4 = 0x73;
constexpr uint32_t kKeyF11 = 0x7A;
constexpr uint32_t kKeyF24 = 0x87;

}  // namespace

KeyRouting::KeyRouting()
    : passAllKeys_(false), interceptAllKeys_(false), interceptMouseMessages_(true) {}

void KeyRouting::Clear() {
  ClearKeySets();
  passAllKeys_ = false;
  interceptAllKeys_ = false;
  interceptMouseMessages_ = true;
}

void KeyRouting::ClearKeySets() {
  passKeys_.clear();
  interceptKeys_.clear();
}

void KeyRouting::ResetToDefaults() {
  Clear();
  AddPassKey(KeyCombination{kKeyF4, false, true, false});
  AddPassKey(KeyCombination{kKeyF11, false, false, false});
}

void KeyRouting::ClearPassKeys() { passKeys_.clear(); }
// A key set's value is always true; only whether the key is present counts.
void KeyRouting::AddPassKey(const KeyCombination& key) { passKeys_[key] = true; }
void KeyRouting::RemovePassKey(const KeyCombination& key) { passKeys_.erase(key); }
bool KeyRouting::IsPassKey(const KeyCombination& key) const { return passKeys_.count(key) != 0; }

void KeyRouting::ClearInterceptKeys() { interceptKeys_.clear(); }
void KeyRouting::AddInterceptKey(const KeyCombination& key) { interceptKeys_[key] = true; }
void KeyRouting::RemoveInterceptKey(const KeyCombination& key) { interceptKeys_.erase(key); }
bool KeyRouting::IsInterceptKey(const KeyCombination& key) const {
  return interceptKeys_.count(key) != 0;
}

// Pass-all wins over everything, and the pass set wins over intercept-all. So with the defaults,
// Alt+F4 passes even though its Alt would otherwise intercept it.
RouteDecision KeyRouting::DecideKey(const KeyCombination& key) const {
  if (passAllKeys_) return RouteDecision::Pass;
  if (IsPassKey(key)) return RouteDecision::Pass;
  if (interceptAllKeys_) return RouteDecision::Intercept;
  if (IsInterceptKey(key)) return RouteDecision::Intercept;
  // A lone modifier key, any combination with a modifier, and F1 to F24 are intercepted by
  // default; a plain F5 is intercepted, a plain letter passes.
  if (key.virtualKey == kKeyShift || key.virtualKey == kKeyControl || key.virtualKey == kKeyMenu) {
    return RouteDecision::Intercept;
  }
  if (key.ctrl || key.alt || key.shift) return RouteDecision::Intercept;
  if (key.virtualKey >= kKeyF1 && key.virtualKey <= kKeyF24) return RouteDecision::Intercept;
  return RouteDecision::Pass;
}

RouteDecision KeyRouting::DecideMouse(bool aimedAtOwnWindow) const {
  // Only messages aimed at the plug-in window can be intercepted, and only while the flag is set.
  return (interceptMouseMessages_ && aimedAtOwnWindow) ? RouteDecision::Intercept
                                                       : RouteDecision::Pass;
}
