#pragma once
// Key deduplicators: answer a key that is free in some dictionary-like
// structure, either the wanted key itself or the first free one of key_1,
// key_2, ... (each built from the wanted key, never from an earlier candidate).
//
// The deduplicator owns only its taken test; it stores nothing it answered, so
// a user that adds the answer to its structure makes the next call with the
// same wanted key answer the next number. An empty test throws
// std::bad_function_call when first used; whatever the test throws passes
// through unchanged.
#include <functional>
#include <string>
#include <utility>

#include "Common/FlexVector.h"
#include "Common/Types.h"

namespace kzr {

template <class K>
class KeyDeduplicator {
public:
    // Answers whether a key is taken.
    using TakenTest = std::function<bool(const K&)>;
    // Replaces the candidate with the next one; false gives up.
    using CandidateGenerator = std::function<bool(K&)>;

    explicit KeyDeduplicator(TakenTest is_taken) : m_is_taken(std::move(is_taken)) {}
    virtual ~KeyDeduplicator() = default;

    // The wanted key when it is free, else the first free candidate; an empty
    // key when the generator gives up.
    K MakeUnique(const K& wanted) const {
        CandidateGenerator next = MakeCandidateGenerator(wanted);
        K candidate = wanted;
        while (m_is_taken(candidate)) {
            if (!next(candidate)) return K{};
        }
        return candidate;
    }

protected:
    // A new generator for the candidates that follow the wanted key.
    virtual CandidateGenerator MakeCandidateGenerator(const K& wanted) const = 0;

private:
    TakenTest m_is_taken;
};

// Candidates "key_1", "key_2", ...
class SimpleStringDeduplicator : public KeyDeduplicator<std::string> {
public:
    using KeyDeduplicator::KeyDeduplicator;

protected:
    CandidateGenerator MakeCandidateGenerator(const std::string& wanted) const override;
};

// Candidates (first_1, second), (first_2, second), ...: only the first string
// is numbered.
class StrMapKeyDeduplicator : public KeyDeduplicator<std::pair<std::string, std::string>> {
public:
    using KeyDeduplicator::KeyDeduplicator;

protected:
    CandidateGenerator MakeCandidateGenerator(const std::pair<std::string, std::string>& wanted) const override;
};

// Candidates: the wanted bytes followed by the bytes of "_1", "_2", ...; zero
// bytes in the wanted key are kept. A candidate too large for a byte vector
// throws the vector's size or allocation report.
class SimpleByteStrDeduplicator : public KeyDeduplicator<FlexVector<unsigned char, 0u>> {
public:
    using KeyDeduplicator::KeyDeduplicator;

protected:
    CandidateGenerator MakeCandidateGenerator(const FlexVector<unsigned char, 0u>& wanted) const override;
};

namespace detail {

// Advances the counter and writes "_" and the counter as printf "%d" shows it
// (negative past 2^31 - 1) into text, zero-terminated; sets length. Answers
// false, changing nothing, once all 2^32 - 1 numbers are used: the next one
// would start the candidates over and the search would never end.
bool NextKeySuffix(UInt32& counter, char (&text)[16], UInt32& length);

}  // namespace detail

extern template class KeyDeduplicator<std::string>;
extern template class KeyDeduplicator<std::pair<std::string, std::string>>;
extern template class KeyDeduplicator<FlexVector<unsigned char, 0u>>;

}  // namespace kzr
