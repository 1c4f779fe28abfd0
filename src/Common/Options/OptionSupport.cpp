/*
 * Reads the text or the truth value out of an OptionValue after checking its type code, since
 * m_val_type decides which payload member has a meaning.
 */
#include "Common/Options/OptionsBase.h"

#include "Common/Exception.h"

namespace kzr {

namespace {
constexpr const char* kOptionSupportSource = "Common/Options/OptionSupport";
}  // namespace

StringRef GetString(const OptionValue& value) {
    if (value.m_val_type != kJsonString) {
        Common::ReportText(Common::ReportSite{"m_val_type == kJsonString", 76, kOptionSupportSource, "GetString"},
                           "value must be a string");
    }
    const char* chars = value.m_value.m_chars;
    // The length counts only beside a non-null pointer: null m_chars with a length of 5 still
    // gives the empty text.
    const UInt32 length = chars ? value.m_value.m_string_length : 0;
    return StringRef(length ? chars : nullptr, length);
}

bool GetBool(const OptionValue& value) {
    if (value.m_val_type != kJsonBool) {
        Common::ReportText(Common::ReportSite{"m_val_type == kJsonBool", 124, kOptionSupportSource, "GetBool"},
                           "value must be a bool");
    }
    return value.m_value.m_bool;
}

}  // namespace kzr
