/*
 * Checks that several filters chained in a MultipleFilterAdaptor read, seek, resize and write as
 * one stream. Small piece classes built on ExtBufInputFilter fake short windows, sizes that do not
 * match the bytes held, and sizes too large to allocate. Pieces keeps both the separate parts and
 * their concatenation, so a test builds an adaptor with Make, moves it, and compares what it reads
 * with a substring of the whole. The Pieces object has to outlive the adaptor made from it,
 * because the filters read its strings in place. Refused operations are run through CatchReport,
 * which turns the exception into values to compare.
 */
#include "Filters/MultipleFilterAdaptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/MemoryFilter.h"
#include "Filters/TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::ReadAll;

// A seekable piece over caller bytes whose windows are at most `window`
// bytes, so that reads cross windows inside a piece as well as between pieces.
class WindowedPiece : public ExtBufInputFilter {
public:
    // Hands over a pointer into `data`, so the string must stay alive and unchanged while the
    // piece is read.
    WindowedPiece(const std::string& data, UInt64 window)
        : ExtBufInputFilter(reinterpret_cast<const unsigned char*>(data.data()), data.size()), m_window(window) {}
    // Caps what is offered at once: with 50 bytes left and a window of 16, readers see 16, 16, 16
    // and then 2.
    UInt64 Size() override { return std::min(ExtBufInputFilter::Size(), m_window); }

private:
    UInt64 m_window;
};

// A piece that claims `declared` bytes when sought to its end but holds fewer.
class ShortPiece : public ExtBufInputFilter {
public:
    // `data` holds the real bytes, while `declared` is only the size reported after a seek to the
    // end.
    ShortPiece(const std::string& data, Int64 declared)
        : ExtBufInputFilter(reinterpret_cast<const unsigned char*>(data.data()), data.size()),
          m_real(static_cast<Int64>(data.size())),
          m_declared(declared) {}
    // Remembers whether the last seek went to the end, since Tell gives the declared size only
    // then. Other offsets are cut to the real size, so a seek to 15 in a piece of 4 bytes lands at
    // 4 and nothing past the buffer is read.
    void Seek(Int64 offset, int origin) override {
        m_at_end = origin == e_end;
        if (m_at_end) return ExtBufInputFilter::Seek(0, e_end);
        ExtBufInputFilter::Seek(std::min(offset, m_real), origin);
    }
    Int64 Tell() override { return m_at_end ? m_declared : ExtBufInputFilter::Tell(); }

private:
    Int64 m_real;
    Int64 m_declared;
    bool m_at_end = false;
};

// A seekable piece of a given size holding no bytes at all (used for sizes
// too large to allocate).
class HugePiece : public ExtBufInputFilter {
public:
    // The base gets a null buffer of length zero, so this piece can be measured and sought but has
    // no bytes to read.
    explicit HugePiece(Int64 size) : ExtBufInputFilter(nullptr, 0), m_size(size) {}
    // The offset is dropped; only whether the origin was the end matters to Tell.
    void Seek(Int64, int origin) override { m_at_end = origin == e_end; }
    Int64 Tell() override { return m_at_end ? m_size : 0; }

private:
    Int64 m_size;
    bool m_at_end = false;
};

// Owns the bytes of the pieces for as long as the adaptor reads them.
struct Pieces {
    std::vector<std::string> parts;
    std::string whole;

    // Piece k starts at the letter 'a' + k and cycles through seven letters: sizes {3, 2} give
    // "abc" and "bc". Neighbouring pieces thus differ at equal offsets, and a read from the wrong
    // piece shows up in the comparison.
    explicit Pieces(const std::vector<std::size_t>& sizes) {
        char c = 'a';
        for (std::size_t size : sizes) {
            std::string part;
            for (std::size_t i = 0; i < size; ++i) part.push_back(static_cast<char>(c + i % 7));
            ++c;
            parts.push_back(part);
        }
        parts.reserve(parts.size());
        for (const std::string& p : parts) whole += p;
    }

    // The first piece goes through the constructor and the rest through AppendFilter, so both ways
    // in are used. The default window is the largest UInt64, which leaves piece sizes uncapped.
    // With no pieces the result is null, so callers give at least one size, which may be 0.
    std::unique_ptr<MultipleFilterAdaptor> Make(UInt64 window = ~UInt64{0}) const {
        std::unique_ptr<MultipleFilterAdaptor> adaptor;
        for (const std::string& p : parts) {
            auto piece = std::make_unique<WindowedPiece>(p, window);
            if (!adaptor) {
                adaptor = std::make_unique<MultipleFilterAdaptor>(std::move(piece));
            } else {
                adaptor->AppendFilter(std::move(piece));
            }
        }
        return adaptor;
    }
};

std::string ReadN(Filter& f, std::size_t n) { return ReadAll(f, n); }

// The table fixes which piece is current where two could claim the position. A boundary belongs to
// the next piece that has bytes: offset 100 in {100, 0, 50} is piece 2 at 0, not piece 0 at 100.
// If no bytes follow, the last piece is current, at its end, as with offset 150 in {100, 50}.
TEST(MultipleFilterAdaptor, EdgeCasesOfReadingAndSeeking) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        Int64 seek;
        int origin;
        UInt32 piece;         // current piece after the seek
        UInt64 piece_pos;     // its position
        std::size_t readable; // bytes read from there to the end
    };
    const Case cases[] = {
        {"empty piece in the middle", {100, 0, 50}, 0, e_begin, 0, 0, 150},
        {"empty first piece", {0, 40}, 0, e_begin, 1, 0, 40},
        {"all pieces empty", {0, 0}, 0, e_begin, 1, 0, 0},
        {"seek to the total", {100, 50}, 150, e_begin, 1, 50, 0},
        {"seek to the end", {100, 50}, 0, e_end, 1, 50, 0},
        {"seek into the second piece", {100, 50}, 120, e_begin, 1, 20, 30},
        {"seek to a boundary", {100, 50}, 100, e_begin, 1, 0, 50},
        {"boundary after an empty piece", {100, 0, 50}, 100, e_begin, 2, 0, 50},
        {"back from the end", {100, 50}, -60, e_end, 0, 90, 60},
        {"single piece", {10}, 5, e_begin, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pieces pieces(c.sizes);
        auto adaptor = pieces.Make();
        adaptor->Seek(c.seek, c.origin);
        EXPECT_EQ(adaptor->GetCurrentIndex(), c.piece);
        EXPECT_EQ(adaptor->GetPiecePosition(c.piece), c.piece_pos);
        // Taken before reading, as ReadAll moves the position to the end. For "back from the end"
        // it is 150 - 60 = 90, which leaves 60 bytes.
        const Int64 at = adaptor->Tell();
        EXPECT_EQ(adaptor->GetTotalSize(), static_cast<Int64>(pieces.whole.size()));
        EXPECT_EQ(ReadAll(*adaptor), pieces.whole.substr(static_cast<std::size_t>(at)));
        EXPECT_EQ(pieces.whole.size() - static_cast<std::size_t>(at), c.readable);
        // At the end of the stream the adaptor offers nothing, and asking it to process more also
        // gives 0.
        EXPECT_EQ(adaptor->Size(), 0u);
        EXPECT_EQ(adaptor->Process(), 0u);
    }
}

TEST(MultipleFilterAdaptor, SeeksOutsideTheStreamAreRefused) {
    Pieces pieces({100, 50});
    auto adaptor = pieces.Make();
    // The total is 150, so 151 is one too far and -151 from the end is -1. The two extreme offsets
    // check the sum itself: 150 plus the largest Int64 does not fit, and has to be refused rather
    // than wrap into a valid position.
    const struct {
        Int64 offset;
        int origin;
    } bad[] = {{151, e_begin}, {-1, e_begin}, {1, e_end}, {-151, e_end},
               {std::numeric_limits<Int64>::max(), e_end}, {std::numeric_limits<Int64>::min(), e_end}};
    for (const auto& b : bad) {
        auto r = CatchReport([&] { adaptor->Seek(b.offset, b.origin); });
        EXPECT_TRUE(r.thrown) << b.offset;
        EXPECT_EQ(r.message, "invalid seek");
        EXPECT_EQ(r.condition, "from_start >= 0 && from_start <= (Int64)m_offsets.back()");
    }
    // The refused seeks leave the adaptor usable. From 120, going back 30 crosses into piece 0 at
    // 90, and the 20 bytes read there are 10 from each piece.
    adaptor->Seek(120, e_begin);
    EXPECT_EQ(adaptor->Tell(), 120);
    adaptor->Seek(-30, e_cur);
    EXPECT_EQ(adaptor->Tell(), 90);
    EXPECT_EQ(ReadN(*adaptor, 20), pieces.whole.substr(90, 20));
    EXPECT_EQ(adaptor->Tell(), 110);
}

// Random seeks and reads against the concatenated bytes, over windows of
// 1 to 1100 bytes in the pieces and read steps of the same range.
TEST(MultipleFilterAdaptor, RandomSeeksAndReadsMatchTheConcatenation) {
    // A fixed seed makes every run draw the same sequence, so the window, round and step in a
    // failure's trace are enough to reproduce it.
    std::mt19937 rng(12345);
    const UInt64 windows[] = {1, 2, 3, 7, 64, 100, 511, 1024, 1100};
    for (UInt64 window : windows) {
        for (int round = 0; round < 8; ++round) {
            std::vector<std::size_t> sizes;
            const int count = 1 + static_cast<int>(rng() % 6);
            // A quarter of the draws force an empty piece, which puts empty pieces first, last and
            // next to each other often enough to matter.
            for (int i = 0; i < count; ++i) sizes.push_back(rng() % 4 == 0 ? 0 : rng() % 1500);
            Pieces pieces(sizes);
            auto adaptor = pieces.Make(window);
            const Int64 total = static_cast<Int64>(pieces.whole.size());
            ASSERT_EQ(adaptor->GetTotalSize(), total);
            Int64 pos = 0;
            for (int step = 0; step < 60; ++step) {
                SCOPED_TRACE(::testing::Message() << "window " << window << " round " << round << " step " << step);
                if (rng() % 2 == 0) {
                    // The + 1 lets the end itself be a target, and also keeps the modulus above
                    // zero when every piece is empty.
                    const Int64 target = static_cast<Int64>(rng() % (pieces.whole.size() + 1));
                    switch (rng() % 3) {
                        case 0: adaptor->Seek(target, e_begin); break;
                        case 1: adaptor->Seek(target - pos, e_cur); break;
                        default: adaptor->Seek(target - total, e_end); break;
                    }
                    pos = target;
                }
                ASSERT_EQ(adaptor->Tell(), pos);
                const std::size_t want = 1 + rng() % 1100;
                const std::string got = ReadN(*adaptor, want);
                ASSERT_EQ(got, pieces.whole.substr(static_cast<std::size_t>(pos), want));
                // Advances by what was read, not by `want`, because a read near the end comes back
                // short.
                pos += static_cast<Int64>(got.size());
                ASSERT_EQ(adaptor->Tell(), pos);
            }
        }
    }
}

TEST(MultipleFilterAdaptor, PieceShorterThanDeclaredEndsEarlyWithoutReadingBeyondIt) {
    const std::string first(10, 'x');
    const std::string second = "abcd";
    const std::string third(5, 'z');
    auto adaptor = std::make_unique<MultipleFilterAdaptor>(std::make_unique<ExtBufInputFilter>(
        reinterpret_cast<const unsigned char*>(first.data()), first.size()));
    adaptor->AppendFilter(std::make_unique<ShortPiece>(second, 20));
    adaptor->AppendFilter(std::make_unique<ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(third.data()),
                                                              third.size()));
    // The declared sizes count: 10 + 20 + 5 = 35, although only 10 + 4 + 5 = 19 bytes can be read.
    EXPECT_EQ(adaptor->GetPieceSize(1), 20);
    EXPECT_EQ(adaptor->GetTotalSize(), 35);
    // The missing bytes are skipped: the next piece follows what the short one held.
    EXPECT_EQ(ReadAll(*adaptor), first + second + third);
    // Growing a piece stops at what its filter reports.
    adaptor->ResizePiece(1, 2);
    // After shrinking to 2, a request for 1000 is held to the 20 the filter declares, so the total
    // is 35 again.
    adaptor->ResizePiece(1, 1000);
    EXPECT_EQ(adaptor->GetPieceSize(1), 20);
    EXPECT_EQ(adaptor->GetTotalSize(), 35);
}

TEST(MultipleFilterAdaptor, SizesAreSummedIn64BitsAndOverflowIsRefused) {
    // This is 2^62. With a second piece of 2^62 - 2 the total is 2^63 - 2, one below the largest
    // Int64.
    const Int64 big = std::numeric_limits<Int64>::max() / 2 + 1;
    auto adaptor = std::make_unique<MultipleFilterAdaptor>(std::make_unique<HugePiece>(big));
    adaptor->AppendFilter(std::make_unique<HugePiece>(big - 2));
    EXPECT_EQ(adaptor->GetTotalSize(), (big - 1) * 2);
    // Two more bytes would make 2^63, which does not fit. The refused append has to leave the
    // count and the total as they were, and the piece of size 1 added afterwards then fits
    // exactly.
    auto r = CatchReport([&] { adaptor->AppendFilter(std::make_unique<HugePiece>(2)); });
    EXPECT_TRUE(r.thrown);
    EXPECT_EQ(adaptor->GetFilterCount(), 2u);
    EXPECT_EQ(adaptor->GetTotalSize(), (big - 1) * 2);
    adaptor->AppendFilter(std::make_unique<HugePiece>(1));
    EXPECT_EQ(adaptor->GetTotalSize(), std::numeric_limits<Int64>::max());
    // Five bytes past the first piece, so piece 1 is current. The position is now large enough
    // that adding the largest Int64 to it overflows in the e_cur seek below.
    adaptor->Seek(big + 5, e_begin);
    EXPECT_EQ(adaptor->GetCurrentIndex(), 1u);
    EXPECT_TRUE(CatchReport([&] { adaptor->Seek(1, e_end); }).thrown);
    EXPECT_TRUE(CatchReport([&] { adaptor->Seek(std::numeric_limits<Int64>::max(), e_cur); }).thrown);
}

TEST(MultipleFilterAdaptor, CountAndStreamLength) {
    Pieces pieces({100, 50});
    auto adaptor = pieces.Make();
    // SetCount returns the count it replaces. It changes only the counter, not the position, so
    // the 5 bytes read afterwards are the first five of the stream and bring the count from 20 to
    // 25.
    EXPECT_EQ(adaptor->SetCount(10), 0u);
    EXPECT_EQ(adaptor->Count(), 10u);
    EXPECT_EQ(adaptor->SetCount(20), 10u);
    EXPECT_EQ(adaptor->Count(), 20u);
    ReadN(*adaptor, 5);
    EXPECT_EQ(adaptor->Count(), 25u);

    // The limit counts from the current position, not from the start: at 5, a length of 7 allows
    // bytes 5 to 11.
    adaptor->SetStreamLength(7);
    EXPECT_EQ(ReadAll(*adaptor), pieces.whole.substr(5, 7));
    EXPECT_EQ(adaptor->Begin(), nullptr);
    adaptor->SetStreamLength(0);
    EXPECT_EQ(adaptor->Size(), 0u);
    // The largest value lifts the limit, and reading goes on at 12, where the limited read
    // stopped.
    adaptor->SetStreamLength(~UInt64{0});
    EXPECT_EQ(ReadAll(*adaptor), pieces.whole.substr(12));
}

// A size on a boundary drops the following piece whole, while size 0 still keeps one piece, now
// empty. A size above the total returns the requested value but adds nothing: 250 over {100, 100}
// returns 250 and the total stays 200.
TEST(MultipleFilterAdaptor, TruncateRemovesAndShortensPieces) {
    struct Case {
        Int64 size;
        std::vector<Int64> pieces;
    };
    const Case cases[] = {{150, {100, 50}}, {100, {100}}, {250, {100, 100}}, {200, {100, 100}},
                          {40, {40}},       {0, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Pieces pieces({100, 100});
        auto adaptor = pieces.Make();
        // Starts at the end so that shorter sizes cut away the current position too; the later
        // seek to 0 must still work.
        adaptor->Seek(0, e_end);
        EXPECT_EQ(adaptor->Truncate(c.size), c.size);
        ASSERT_EQ(adaptor->GetFilterCount(), c.pieces.size());
        for (UInt32 i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(adaptor->GetPieceSize(i), c.pieces[i]);
        const Int64 total = std::min<Int64>(c.size, 200);
        EXPECT_EQ(adaptor->GetTotalSize(), total);
        adaptor->Seek(0, e_begin);
        EXPECT_EQ(ReadAll(*adaptor), pieces.whole.substr(0, static_cast<std::size_t>(total)));
    }
    Pieces pieces({10});
    EXPECT_TRUE(CatchReport([&] { pieces.Make()->Truncate(-1); }).thrown);
}

TEST(MultipleFilterAdaptor, RemovePieceKeepsTheCurrentPieceAndPosition) {
    Pieces pieces({100, 30, 50});
    auto adaptor = pieces.Make();
    adaptor->Seek(140, e_begin);  // piece 2 at 10
    adaptor->RemovePiece(0);
    // The index drops by one and the position by the 100 removed bytes, while the same filter
    // stays current at its own offset 10.
    EXPECT_EQ(adaptor->GetCurrentIndex(), 1u);
    EXPECT_EQ(adaptor->Tell(), 40);
    EXPECT_EQ(ReadAll(*adaptor), pieces.parts[2].substr(10));

    // Removing the last piece while it is current moves to the new end.
    adaptor->Seek(35, e_begin);
    adaptor->RemovePiece(1);
    EXPECT_EQ(adaptor->GetFilterCount(), 1u);
    EXPECT_EQ(adaptor->Tell(), 30);
    // The only piece is kept.
    adaptor->RemovePiece(0);
    EXPECT_EQ(adaptor->GetFilterCount(), 1u);
    // An index out of range throws when removing, but the two getters answer it with 0 and null.
    EXPECT_TRUE(CatchReport([&] { adaptor->RemovePiece(5); }).thrown);
    EXPECT_EQ(adaptor->GetPieceSize(5), 0);
    EXPECT_EQ(adaptor->GetFilterAt(5), nullptr);
}

TEST(MultipleFilterAdaptor, SinksGrowTheTotalAndPopBackReturnsThem) {
    Pieces pieces({20});
    auto adaptor = pieces.Make();
    EXPECT_TRUE(adaptor->IsInputFilter());
    auto r = CatchReport([&] { adaptor->PushBackSinkFilter(nullptr); });
    EXPECT_EQ(r.message, "Expected an output filter");
    EXPECT_EQ(r.condition, "filt.get()");

    auto sink = std::make_unique<testing::StringSink>(4);
    // The adaptor takes ownership, and this pointer stays valid because the sink is never
    // destroyed here: PopBackFilter hands it back and `popped` holds it.
    testing::StringSink* sink_raw = sink.get();
    adaptor->PushBackSinkFilter(std::move(sink));
    EXPECT_FALSE(adaptor->IsInputFilter());
    EXPECT_EQ(adaptor->GetCurrentIndex(), 1u);
    const std::string text = "appended bytes";
    std::size_t done = 0;
    while (done < text.size()) {
        // For a sink, Size is the room to write at Begin. It may be less than the text left, so
        // the loop copies what fits, reports it with Consume and asks again.
        UInt64 n = std::min<UInt64>(adaptor->Size(), text.size() - done);
        ASSERT_GT(n, 0u);
        std::copy_n(text.data() + done, n, adaptor->Begin());
        adaptor->Consume(n);
        done += n;
    }
    // Bytes may still wait in the sink's buffer, so its output is compared only after the flush.
    adaptor->Flush();
    EXPECT_EQ(sink_raw->m_out, text);
    EXPECT_EQ(adaptor->GetTotalSize(), 20 + static_cast<Int64>(text.size()));
    EXPECT_EQ(adaptor->Tell(), adaptor->GetTotalSize());

    FilterPtr popped = adaptor->PopBackFilter();
    EXPECT_EQ(popped.get(), sink_raw);
    EXPECT_EQ(adaptor->GetTotalSize(), 20);
    EXPECT_EQ(adaptor->Tell(), 20);
    // The last remaining piece cannot be popped: the call gives null and the count stays 1.
    EXPECT_EQ(adaptor->PopBackFilter(), nullptr);
    EXPECT_EQ(adaptor->GetFilterCount(), 1u);
}

TEST(MultipleFilterAdaptor, IteratorsReadIndependentlyFromTheStart) {
    Pieces pieces({0, 30, 70});
    auto adaptor = pieces.Make(16);
    // Offset 50 is piece 2 at 20. Reading the iterator to its end must not move this position,
    // although both walk the same pieces.
    adaptor->Seek(50, e_begin);
    FilterPtr it = adaptor->CreateInputIterator();
    EXPECT_EQ(it->Tell(), 0);
    EXPECT_EQ(ReadAll(*it), pieces.whole);
    EXPECT_EQ(adaptor->Tell(), 50);
    EXPECT_EQ(ReadAll(*adaptor), pieces.whole.substr(50));
}

TEST(MultipleFilterAdaptor, MakeReusesAnAdaptorAndWrapsAnythingElse) {
    Pieces pieces({5, 5});
    auto adaptor = pieces.Make();
    // Taken before the move, to show that the result is the same object and not a new adaptor
    // around it.
    MultipleFilterAdaptor* raw = adaptor.get();
    auto same = MakeMultipleFilterAdaptor(std::move(adaptor));
    EXPECT_EQ(same.get(), raw);

    // Null input still yields one piece, an empty one, so the adaptor has a first filter even
    // then.
    auto empty = MakeMultipleFilterAdaptor(nullptr);
    EXPECT_EQ(empty->GetFilterCount(), 1u);
    EXPECT_EQ(empty->GetTotalSize(), 0);
    EXPECT_EQ(empty->Size(), 0u);

    auto memory = std::make_unique<MemoryFilter>(3, true);
    std::copy_n("xyz", 3, memory->GetBuffer());
    auto wrapped = MakeMultipleFilterAdaptor(std::move(memory));
    EXPECT_STREQ(wrapped->GetFirstFilter()->GetName(), "MemoryFilter");
    EXPECT_EQ(ReadAll(*wrapped), "xyz");
}

}  // namespace
}  // namespace kzr::Filters
