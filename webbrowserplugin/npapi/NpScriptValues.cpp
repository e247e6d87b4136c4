/*
 * Converts values between the browser's NPVariant and the host's ScriptValue in both directions.
 * Incoming arguments are checked against a declared ScriptType through the Read*Argument helpers,
 * which refuse a value of the wrong kind rather than coercing it. Results become variants whose
 * text is copied into browser-allocated memory, while EventArguments builds variants whose text
 * stays in strings it owns. Every variant builder starts from a zeroed Void variant and then sets
 * only its own type and field.
 */
#include "NpScriptValues.h"

#include <cmath>
#include <cstring>

#include "BrowserFunctions.h"
#include "StrictTextConversion.h"
#include "TextConversion.h"

namespace {

// The truncation of a finite double, when it lies in [low, high].
bool TruncatedInRange(double value, double low, double high, double* out) {
  // Without this check NaN would pass both bounds tests below, since every comparison with NaN is
  // false.
  if (!std::isfinite(value)) return false;
  // trunc rounds toward zero, so 3.9 gives 3 and -0.5 gives -0.0, which compares equal to 0.0 and
  // so is accepted by the unsigned reader as 0.
  const double truncated = std::trunc(value);
  // The range is tested on the truncated value, so 4294967295.7 is accepted as 4294967295 while
  // 4294967296.0 is refused.
  if (truncated < low || truncated > high) return false;
  *out = truncated;
  return true;
}

}  // namespace

bool ReadUInt32Argument(const NPVariant& value, uint32_t* out) {
  if (value.type == NPVariantType_Int32) {
    *out = static_cast<uint32_t>(value.value.intValue);
    return true;
  }
  double truncated = 0;
  // Any kind other than Int32 and Double is refused here, including Bool and String.
  if (value.type != NPVariantType_Double ||
      !TruncatedInRange(value.value.doubleValue, 0.0, 4294967295.0, &truncated)) {
    return false;
  }
  *out = static_cast<uint32_t>(truncated);
  return true;
}

bool ReadInt32Argument(const NPVariant& value, int32_t* out) {
  if (value.type == NPVariantType_Int32) {
    *out = value.value.intValue;
    return true;
  }
  double truncated = 0;
  if (value.type != NPVariantType_Double ||
      !TruncatedInRange(value.value.doubleValue, -2147483648.0, 2147483647.0, &truncated)) {
    return false;
  }
  *out = static_cast<int32_t>(truncated);
  return true;
}

bool ReadTextArgument(const NPVariant& value, std::string* out) {
  if (value.type != NPVariantType_String) return false;
  const NPString& text = value.value.stringValue;
  // A null pointer with a nonzero length is treated as empty and is never read.
  if (!text.UTF8Characters || text.UTF8Length == 0) {
    out->clear();
  } else {
    // Exactly UTF8Length bytes are copied, so the browser's text needs no terminator, and embedded
    // zero bytes are kept.
    out->assign(text.UTF8Characters, text.UTF8Length);
  }
  return true;
}

bool ToScriptValue(const NPVariant& value, ScriptType type, ScriptValue* out) {
  switch (type) {
    case ScriptType::Bool:
      // A Bool parameter accepts only a Bool variant; numbers and strings are not coerced.
      if (value.type != NPVariantType_Bool) return false;
      *out = ScriptValue::Bool(value.value.boolValue);
      return true;
    case ScriptType::UInt32: {
      uint32_t number = 0;
      if (!ReadUInt32Argument(value, &number)) return false;
      *out = ScriptValue::UInt32(number);
      return true;
    }
    case ScriptType::Int32: {
      int32_t number = 0;
      if (!ReadInt32Argument(value, &number)) return false;
      *out = ScriptValue::Int32(number);
      return true;
    }
    case ScriptType::Text: {
      std::string text;
      if (!ReadTextArgument(value, &text)) return false;
      *out = ScriptValue::Text(text);
      return true;
    }
    case ScriptType::WideText: {
      // Not by the system's conversion: the older Windows versions drop
      // bytes that are no UTF-8, which would make "Vel\xFFmor" the product
      // "Velmor" (or another library's name). Such bytes stay as halves of
      // surrogate pairs, which no product or file name may hold.
      std::string text;
      if (!ReadTextArgument(value, &text)) return false;
      *out = ScriptValue::WideText(Utf8ToUtf16MarkingBrokenBytes(text));
      return true;
    }
    // There is no Float case here, so Float and any unlisted type are refused as parameter types,
    // although results may still be Float.
    default:
      return false;
  }
}

bool ToResultVariant(const ScriptValue& value, NPVariant* out) {
  switch (value.type) {
    case ScriptType::Bool:
      *out = BoolVariant(value.boolValue);
      return true;
    case ScriptType::Int32:
      *out = Int32Variant(value.int32Value);
      return true;
    case ScriptType::UInt32:
      *out = Int32Variant(static_cast<int32_t>(value.uint32Value));
      return true;
    case ScriptType::Float:
      *out = DoubleVariant(value.floatValue);
      return true;
    case ScriptType::Text:
    case ScriptType::WideText: {
      const std::string text =
          value.type == ScriptType::Text ? value.text : WideToUtf8(value.wideText);
      // The limit keeps length + 1 within the uint32_t that is passed to NPN_MemAlloc and within
      // the 32-bit NPString length.
      if (text.size() >= 0xFFFFFFFFu) return false;
      const uint32_t length = static_cast<uint32_t>(text.size());
      // One extra byte holds the terminating zero, so an empty text still gets a one-byte buffer.
      char* bytes = static_cast<char*>(NPN_MemAlloc(length + 1));
      if (!bytes) return false;
      std::memcpy(bytes, text.data(), length);
      bytes[length] = 0;
      *out = StringVariant(bytes, length);
      return true;
    }
    // Void and any other type give a Void result rather than a failure, so the call succeeds with
    // no value.
    default:
      *out = VoidVariant();
      return true;
  }
}

EventArguments::EventArguments(const ScriptValue* args, size_t count) {
  // Every text is stored before any variant points at it: the vector must
  // not grow once pointers into its strings are taken.
  texts_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // A non-text argument leaves its slot empty, so texts_[i] always lines up with args[i].
    if (args[i].type == ScriptType::Text) texts_[i] = args[i].text;
    if (args[i].type == ScriptType::WideText) texts_[i] = WideToUtf8(args[i].wideText);
  }
  for (size_t i = 0; i < count; ++i) {
    const ScriptValue& arg = args[i];
    switch (arg.type) {
      case ScriptType::Bool:
        variants_.push_back(BoolVariant(arg.boolValue));
        break;
      case ScriptType::Int32:
        variants_.push_back(Int32Variant(arg.int32Value));
        break;
      case ScriptType::UInt32:
        variants_.push_back(Int32Variant(static_cast<int32_t>(arg.uint32Value)));
        break;
      case ScriptType::Float:
        variants_.push_back(DoubleVariant(arg.floatValue));
        break;
      case ScriptType::Text:
      case ScriptType::WideText:
        variants_.push_back(
            StringVariant(texts_[i].c_str(), static_cast<uint32_t>(texts_[i].size())));
        break;
      default:
        variants_.push_back(VoidVariant());
        break;
    }
  }
}

NPVariant VoidVariant() {
  NPVariant variant;
  // Zeroing the whole variant first means no builder below leaves stray bytes in the parts of the
  // union it does not set.
  std::memset(&variant, 0, sizeof(variant));
  variant.type = NPVariantType_Void;
  return variant;
}

NPVariant BoolVariant(bool value) {
  NPVariant variant = VoidVariant();
  variant.type = NPVariantType_Bool;
  variant.value.boolValue = value;
  return variant;
}

NPVariant Int32Variant(int32_t value) {
  NPVariant variant = VoidVariant();
  variant.type = NPVariantType_Int32;
  variant.value.intValue = value;
  return variant;
}

NPVariant DoubleVariant(double value) {
  NPVariant variant = VoidVariant();
  variant.type = NPVariantType_Double;
  variant.value.doubleValue = value;
  return variant;
}

NPVariant StringVariant(const char* bytes, uint32_t length) {
  NPVariant variant = VoidVariant();
  variant.type = NPVariantType_String;
  // Only the pointer is stored, not the bytes, so the caller keeps them alive and decides who
  // frees them.
  variant.value.stringValue.UTF8Characters = bytes;
  variant.value.stringValue.UTF8Length = length;
  return variant;
}

NPVariant ObjectVariant(NPObject* object) {
  NPVariant variant = VoidVariant();
  variant.type = NPVariantType_Object;
  // No reference is taken on object here; its reference count stays as the caller left it.
  variant.value.objectValue = object;
  return variant;
}
