// Fuzz target for the binary key/value record reader: the input is taken as
// recorded bytes (as tracked changes read back from outside) and replayed.
// Contract: Replay returns, or throws kzr::Common::Exception at a record that
// runs past the end (caught here); no sanitizer report; nothing outside the
// buffer is read. What a replay records again is canonical: replaying it a
// second time never throws and gives the same bytes, and a forwarding
// serializer in front of the recorder changes nothing. Time and memory are
// linear in the input size (a record grows by at most a few bytes when it is
// written again).
#include <cstddef>
#include <cstdint>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/Exception.h"
#include "Common/KeyValueSerializerWithImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const kzr::StringRef bytes(reinterpret_cast<const char*>(data), static_cast<kzr::UInt32>(size));
    kzr::BinaryKeyValueSerializer input(bytes);
    input.GetDigest();

    kzr::BinaryKeyValueSerializer first;
    try {
        input.Replay(first);
    } catch (const kzr::Common::Exception&) {
        // Truncated: what came before the bad record was replayed.
    }
    if (first.GetBytes().size() > 4 * bytes.size() + 16) __builtin_trap();

    kzr::BinaryKeyValueSerializer second;
    kzr::KeyValueSerializerWithImpl forwarding;
    forwarding.SetImpl(second);
    try {
        first.Replay(forwarding);
    } catch (const kzr::Common::Exception&) {
        __builtin_trap();
    }
    if (!(first.GetBytes() == second.GetBytes())) __builtin_trap();
    const kzr::BinaryKeyValueSerializer::Digest a = first.GetDigest();
    const kzr::BinaryKeyValueSerializer::Digest b = second.GetDigest();
    for (int i = 0; i < 4; ++i) {
        if (a.parts[i] != b.parts[i]) __builtin_trap();
    }
    return 0;
}
