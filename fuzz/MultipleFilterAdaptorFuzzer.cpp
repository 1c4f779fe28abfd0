// Fuzz target for the multiple filter adaptor: the first bytes split the
// input into pieces (a count, one size byte per piece, a window size); the
// pieces' bytes follow, and the rest is a script of seeks, reads, iterators
// and truncations checked against the concatenated pieces.
// Contract: returns normally; a seek outside the stream throws
// kzr::Common::Exception exactly when the target lies outside [0, total];
// every byte read and every position equal the model's; no sanitizer report.
// Pieces hold at most 255 bytes each, so time and memory stay small.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/MultipleFilterAdaptor.h"

namespace {

using kzr::Int64;
using kzr::UInt64;
using kzr::Filters::ExtBufInputFilter;
using kzr::Filters::Filter;
using kzr::Filters::MultipleFilterAdaptor;

void Check(bool ok) {
    if (!ok) std::abort();
}

// Windows of at most `window` bytes, so that reads cross windows inside a piece.
class WindowedPiece : public ExtBufInputFilter {
public:
    WindowedPiece(const unsigned char* data, UInt64 size, UInt64 window) : ExtBufInputFilter(data, size), m_window(window) {}
    UInt64 Size() override { return std::min(ExtBufInputFilter::Size(), m_window); }

private:
    UInt64 m_window;
};

struct Script {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool Done() const { return p == end; }
    unsigned Byte() { return p < end ? *p++ : 0; }
    int Offset() {
        const unsigned hi = Byte();
        return static_cast<std::int16_t>((hi << 8) | Byte());
    }
};

std::string Read(Filter& f, std::size_t limit) {
    std::string out;
    while (out.size() < limit) {
        UInt64 n = f.Size();
        if (n == 0) break;
        n = std::min<UInt64>(n, limit - out.size());
        out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<std::size_t>(n));
        f.Consume(n);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script s{data, data + size};
    const unsigned count = 1 + s.Byte() % 8;
    std::vector<std::size_t> sizes;
    for (unsigned i = 0; i < count; ++i) sizes.push_back(s.Byte());
    const UInt64 window = 1 + s.Byte();

    std::string whole;
    std::unique_ptr<MultipleFilterAdaptor> adaptor;
    for (std::size_t piece_size : sizes) {
        const std::size_t n = std::min<std::size_t>(piece_size, static_cast<std::size_t>(s.end - s.p));
        auto piece = std::make_unique<WindowedPiece>(n ? s.p : nullptr, n, window);
        whole.append(reinterpret_cast<const char*>(s.p), n);
        s.p += n;
        if (!adaptor) {
            adaptor = std::make_unique<MultipleFilterAdaptor>(std::move(piece));
        } else {
            adaptor->AppendFilter(std::move(piece));
        }
    }
    Check(adaptor->GetTotalSize() == static_cast<Int64>(whole.size()));

    std::unique_ptr<Filter> iterator_holder;
    Filter* f = adaptor.get();
    Int64 pos = 0;
    while (!s.Done()) {
        const Int64 total = static_cast<Int64>(whole.size());
        const unsigned op = s.Byte() % 6;
        if (op <= 2) {
            const Int64 offset = s.Offset();
            const int origin = static_cast<int>(op);
            const Int64 target = origin == 0 ? offset : origin == 1 ? pos + offset : total + offset;
            bool threw = false;
            try {
                f->Seek(offset, origin);
            } catch (const kzr::Common::Exception&) {
                threw = true;
            }
            Check(threw == (target < 0 || target > total));
            if (!threw) pos = target;
        } else if (op == 3) {
            const std::size_t want = s.Byte() * 5u;
            const std::string got = Read(*f, want);
            Check(got == whole.substr(static_cast<std::size_t>(pos), want));
            pos += static_cast<Int64>(got.size());
        } else if (op == 4) {
            // An iterator reads from the start of the same pieces.
            iterator_holder = f->CreateInputIterator();
            f = iterator_holder.get();
            pos = 0;
        } else if (f == adaptor.get()) {
            const Int64 new_size = s.Byte() * 4;
            Check(adaptor->Truncate(new_size) == new_size);
            if (new_size < total) {
                whole.resize(static_cast<std::size_t>(new_size));
                adaptor->Seek(0, kzr::Filters::e_begin);
                pos = 0;
            }
            Check(adaptor->GetTotalSize() == static_cast<Int64>(whole.size()));
        }
        Check(f->Tell() == pos);
    }
    return 0;
}
