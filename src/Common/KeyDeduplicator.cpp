/*
 * Makes the numbered variants that MakeUnique tries when a key is taken. Each deduplicator returns
 * a closure owning a copy of the wanted key and a counter that starts at 0, and the closures share
 * NextKeySuffix for the number text. The template instances declared extern in the header are
 * created here.
 */
#include "Common/KeyDeduplicator.h"

#include "Common/Format.h"

namespace kzr {

template class KeyDeduplicator<std::string>;
template class KeyDeduplicator<std::pair<std::string, std::string>>;
template class KeyDeduplicator<FlexVector<unsigned char, 0u>>;

namespace detail {

bool NextKeySuffix(UInt32& counter, char (&text)[16], UInt32& length) {
    if (counter == 0xFFFFFFFFu) return false;
    // Advanced before formatting, so a fresh counter of 0 gives "_1".
    ++counter;
    // The longest text, "_-2147483648", is 12 characters and a zero byte, so it fits the 16.
    length = UInt32(Common::FormatBounded(text, sizeof text, "_%d", static_cast<int>(counter)));
    return true;
}

}  // namespace detail

KeyDeduplicator<std::string>::CandidateGenerator SimpleStringDeduplicator::MakeCandidateGenerator(
    const std::string& wanted) const {
    return [wanted, counter = UInt32(0)](std::string& candidate) mutable {
        char suffix[16];
        UInt32 length = 0;
        if (!detail::NextKeySuffix(counter, suffix, length)) return false;
        // Built from the wanted key because the candidate still holds the last try; appending to
        // that would give key_1_2 after key_1.
        candidate.assign(wanted).append(suffix, length);
        return true;
    };
}

KeyDeduplicator<std::pair<std::string, std::string>>::CandidateGenerator
StrMapKeyDeduplicator::MakeCandidateGenerator(const std::pair<std::string, std::string>& wanted) const {
    return [wanted, counter = UInt32(0)](std::pair<std::string, std::string>& candidate) mutable {
        char suffix[16];
        UInt32 length = 0;
        if (!detail::NextKeySuffix(counter, suffix, length)) return false;
        candidate.first.assign(wanted.first).append(suffix, length);
        candidate.second = wanted.second;
        return true;
    };
}

KeyDeduplicator<FlexVector<unsigned char, 0u>>::CandidateGenerator
SimpleByteStrDeduplicator::MakeCandidateGenerator(const FlexVector<unsigned char, 0u>& wanted) const {
    return [wanted, counter = UInt32(0)](FlexVector<unsigned char, 0u>& candidate) mutable {
        char suffix[16];
        UInt32 length = 0;
        if (!detail::NextKeySuffix(counter, suffix, length)) return false;
        candidate.AssignBytes(wanted.data(), wanted.size());
        candidate.AppendBytes(suffix, length);
        return true;
    };
}

}  // namespace kzr
