// Fuzz target for the memory filter: the input is a script of writes, seeks,
// truncations, iterators and reads, run against MemoryFilter and against a
// plain byte-string model of the same operations.
// Contract: returns normally; a refused seek or truncation throws
// kzr::Common::Exception exactly when the model refuses it; every byte read
// back equals the model's; no sanitizer report. Positions stay under 1 MiB.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace {

using kzr::Int64;
using kzr::UInt64;
using kzr::Filters::Filter;
using kzr::Filters::MemoryFilter;

// Caps the target of a seek made while writing. A later write zero-fills the gap up to the
// position, so this also bounds how much memory repeated forward seeks can claim.
constexpr Int64 kMaxPos = 1 << 20;

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Script {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool Done() const { return p == end; }
    // Past the end it yields 0, so an operation cut short at the end of the script still gets
    // operands.
    unsigned Byte() { return p < end ? *p++ : 0; }
    int Offset() {  // -32768 .. 32767
        // The high byte is read in its own statement to fix the order of the two reads. Bytes FF
        // FE give 0xFFFE, which is -2.
        const unsigned hi = Byte();
        return static_cast<std::int16_t>((hi << 8) | Byte());
    }
};

std::string ReadAll(Filter& f) {
    std::string out;
    // A size of 0 means the end of the data; consuming the whole window is what moves the loop on.
    while (UInt64 n = f.Size()) {
        out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<std::size_t>(n));
        f.Consume(n);
    }
    return out;
}

// Seeks both; true when the filter accepted, which must match the model.
bool Seek(Filter& f, Int64& pos, Int64 base, int offset, int origin, Int64 limit) {
    const Int64 target = base + offset;
    const bool model_ok = target >= 0 && target <= limit;
    bool ok = true;
    try {
        f.Seek(offset, origin);
    } catch (const kzr::Common::Exception&) {
        ok = false;
    }
    Check(ok == model_ok);
    // A refused seek leaves pos alone, so the caller's Tell check also proves that the filter did
    // not move.
    if (ok) pos = target;
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    Script s{data, data + size};
    // The first argument, 0 to 1020, must not show up as data: the model starts empty and FileSize
    // is compared with it.
    MemoryFilter f(s.Byte() * 4, false);
    std::string model;
    Int64 pos = 0;
    // Mirrors the filter's mode and picks the set of operations below; both sets share pos and
    // model.
    bool input = false;
    while (!s.Done()) {
        const unsigned op = s.Byte();
        if (!input) {
            switch (op % 8) {
                case 0: {  // write
                    // From 1 to 1276 bytes, never an empty write.
                    const std::size_t n = s.Byte() * 5 + 1;
                    std::string bytes(n, static_cast<char>(op));
                    kzr::Filters::FilterWriter w(&f);
                    w.WriteBuffer(bytes.data(), n);
                    w.Commit();
                    // A write beyond the end leaves a gap that must read as zeros. Without this
                    // step the replace below would throw, as pos would lie past the string's end.
                    if (static_cast<UInt64>(pos) > model.size()) model.resize(static_cast<std::size_t>(pos), '\0');
                    // Overwrites what overlaps and appends the rest: with 10 bytes, pos 8 and n 6,
                    // two bytes are replaced by six and the size becomes 14.
                    model.replace(static_cast<std::size_t>(pos), std::min(n, model.size() - pos), bytes);
                    pos += static_cast<Int64>(n);
                    break;
                }
                case 1: case 2: case 3: {  // seek from the start, the position, the data's end
                    const int origin = static_cast<int>(op % 8) - 1;
                    const int offset = s.Offset();
                    const Int64 base = origin == 0 ? 0 : origin == 1 ? pos : static_cast<Int64>(model.size());
                    if (base + offset > kMaxPos) break;
                    // The target is at most kMaxPos here, so the model refuses just negative ones;
                    // a position past the data's end is legal while writing.
                    Seek(f, pos, base, offset, origin, kMaxPos * 2);
                    break;
                }
                case 4: {  // truncate
                    const int target = s.Offset();
                    bool ok = true;
                    Int64 reached = 0;
                    try {
                        reached = f.Truncate(target);
                    } catch (const kzr::Common::Exception&) {
                        ok = false;
                    }
                    Check(ok == (target >= 0));
                    if (ok) {
                        // The position reached: clipped to a smaller size, the size when extending.
                        const bool cut = static_cast<UInt64>(target) < model.size();
                        // With 10 bytes and pos 8, truncating to 4 returns 4 and extending to 20
                        // returns 20. The model's pos stays 8 in both cases, so the Tell check
                        // below expects an unmoved position.
                        Check(reached == (cut ? std::min<Int64>(pos, target) : target));
                        model.resize(static_cast<std::size_t>(target), '\0');
                    }
                    break;
                }
                case 5: {  // an iterator sees exactly the data written
                    // The iterator starts at the first byte wherever f stands, and the Tell check
                    // below shows that reading it leaves f's position alone.
                    kzr::Filters::FilterPtr it = f.CreateInputIterator();
                    Check(ReadAll(*it) == model);
                    break;
                }
                case 6:
                    input = true;
                    // Both ways of switching to reading must keep the data and rewind to 0.
                    if (op & 0x80) {
                        f.SetReadMode(true);
                    } else {
                        f.SetAsInputFilter();
                    }
                    pos = 0;
                    break;
                default:
                    break;
            }
            Check(f.Tell() == pos);
            Check(f.FileSize() == static_cast<Int64>(model.size()));
            if (!input) Check(f.Count() == model.size());
        } else {
            switch (op % 4) {
                case 0: {  // read
                    const UInt64 n = s.Byte() * 3;
                    std::string got;
                    // A window may hold less than n, so pieces are gathered until n bytes or the
                    // end.
                    while (got.size() < n) {
                        UInt64 k = f.Size();
                        if (k == 0) break;
                        if (k > n - got.size()) k = n - got.size();
                        got.append(reinterpret_cast<const char*>(f.Begin()), static_cast<std::size_t>(k));
                        f.Consume(k);
                    }
                    // The substr call needs pos within the data, which the limit on reading seeks
                    // ensures. It clips at the end just as the loop does.
                    Check(got == model.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(n)));
                    pos += static_cast<Int64>(got.size());
                    break;
                }
                case 1: {
                    const int origin = static_cast<int>(s.Byte() % 3);
                    const int offset = s.Offset();
                    const Int64 base = origin == 0 ? 0 : origin == 1 ? pos : static_cast<Int64>(model.size());
                    // Unlike while writing, the limit is the data's end: with 10 bytes, 10 is
                    // accepted and 11 refused.
                    Seek(f, pos, base, offset, origin, static_cast<Int64>(model.size()));
                    break;
                }
                case 2: {
                    kzr::Filters::FilterPtr it = f.CreateInputIterator();
                    Check(ReadAll(*it) == model);
                    break;
                }
                default: {  // back to writing from the start
                    // Going back to writing discards the data, so the model is emptied too; the
                    // next writing operation compares the sizes.
                    f.SetReadMode(false);
                    input = false;
                    model.clear();
                    pos = 0;
                    break;
                }
            }
            Check(f.Tell() == pos);
        }
    }
    return 0;
}
