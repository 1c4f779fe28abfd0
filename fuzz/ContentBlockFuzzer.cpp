// Fuzz target for content blocks and the promise stream's buffer pool.
// Input: a program of byte-coded steps on one promise stream: blocks made,
// beside each other, attached, given offsets and paddings, filled,
// finalized, released, discarded and replayed; pool buffers taken, filled,
// merged into each other (cycles included), released twice and replayed.
// Every handle comes from the input, valid or not.
// Contract: each step returns or throws kzr::Common::Exception; the next
// step goes on from whatever state that left. No sanitizer report, no hang,
// memory bounded (content stops growing past a cap).
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/PromiseStream.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

// Each step consumes at least its opcode byte, so short inputs end by running out of bytes; this
// cap ends longer ones, and the bytes left over are ignored.
constexpr std::size_t kBlockFuzzMaxSteps = 4096;
constexpr UInt64 kBlockFuzzMaxRecords = 1u << 18;

// A cursor over the input, which it does not own. Reading past the end yields 0, so a step cut off
// halfway still runs with zero operands, and only the main loop asks Done.
class BlockFuzzProgram {
public:
    BlockFuzzProgram(const std::uint8_t* data, std::size_t size) : m_at(data), m_end(data + size) {}

    bool Done() const { return m_at >= m_end; }
    std::uint8_t Byte() { return m_at < m_end ? *m_at++ : 0; }
    // Sign-extends the byte, giving -128 to 127: 0xFF becomes -1.
    Int32 Small() { return static_cast<Int32>(static_cast<std::int8_t>(Byte())); }

private:
    const std::uint8_t* m_at;
    const std::uint8_t* m_end;
};

// A handle from one byte: mostly one of those present, sometimes past
// them, sometimes the invalid handle.
ContentHandle BlockFuzzHandle(BlockFuzzProgram& in, UInt32 present) {
    const std::uint8_t b = in.Byte();
    if (b == 0xFF) return ContentHandle();
    // With 3 present the result is 0 to 4, where 3 and 4 are past the end; with none present both
    // 0 and 1 are. 0xFF is taken out first, so no handle above 254 is ever picked.
    return ContentHandle(b % (present + 2));
}

// A nested-buffer record counts as one here, not as the content it names, so buffers that nest
// each other cannot make the count loop.
UInt64 BlockFuzzRecords(PromiseStream& stream, const ContentBufferSink& down) {
    UInt64 total = down.GetElementCount();
    for (UInt32 i = 0; i < stream.GetBufferCount(); ++i) total += stream.GetBuffer(ContentHandle(i))->GetElementCount();
    return total;
}

void BlockFuzzStep(BlockFuzzProgram& in, PromiseStream& stream, ContentBufferSink& down) {
    // The opcode is the byte modulo 20: 0 to 18 have their own cases and 19 falls to the default.
    const std::uint8_t op = in.Byte() % 20;
    const UInt32 blocks = stream.GetBlockCount();
    const UInt32 buffers = stream.GetBufferCount();
    // Measured once, before the step acts, so a single step may carry the total past the cap;
    // later growing steps are then held back.
    const bool can_grow = BlockFuzzRecords(stream, down) < kBlockFuzzMaxRecords;
    auto block = [&]() -> ContentBlock& { return stream.GetBlock(BlockFuzzHandle(in, blocks)); };
    // Callers use the pointer at once, so a null one is stopped here. Each call takes one byte
    // from the program.
    auto buffer = [&]() -> NestableContentBufferSink* {
        NestableContentBufferSink* b = stream.GetBuffer(BlockFuzzHandle(in, buffers));
        KZR_VERIFY(b != nullptr, "no buffer");
        return b;
    };
    switch (op) {
        case 0: stream.NewBlock(); break;
        case 1: stream.NewBlockBeside(BlockFuzzHandle(in, blocks)); break;
        case 2: {
            ContentBlock& b = block();
            // Both operands are read before the growth test, so the following bytes decode the
            // same whether or not the line is added.
            const Int32 x = in.Small(), y = in.Small();
            if (can_grow) b.LineTo(x, y);
            break;
        }
        case 3: {
            ContentBlock& b = block();
            if (!can_grow) break;
            const PositionedGlyph glyphs[2] = {{1, 2, 3, 4, 'a', 1}, {5, 6, 7, 8, 'b', 1}};
            b.AddGlyphs(PositionedGlyphSpan{glyphs, 2});
            b.Signal(StringRef("signal"));
            break;
        }
        case 4: {
            ContentBlock& b = block();
            const std::uint8_t which = in.Byte();
            // The low bit picks one axis; the other keeps whatever an earlier step left in it.
            if (which & 1) {
                b.m_pre_move.m_x = in.Small();
                b.m_pre_move.m_has_x = true;
            } else {
                b.m_pre_move.m_y = in.Small();
                b.m_pre_move.m_has_y = true;
            }
            b.CheckPreMove();
            break;
        }
        case 5: {
            ContentBlock& b = block();
            b.m_post_move.m_has_x = (in.Byte() & 1) != 0;
            b.m_post_move.m_has_y = (in.Byte() & 1) != 0;
            b.TransitionState(ContentBlock::eFlush);
            break;
        }
        case 6: {
            // Named locals fix the byte order, parent first. Both may name the same block, so
            // attaching a block to itself is among the cases.
            const ContentHandle parent = BlockFuzzHandle(in, blocks);
            const ContentHandle child = BlockFuzzHandle(in, blocks);
            stream.GetBlock(parent).AttachDependent(child);
            break;
        }
        case 7: block().FinalizeContent(); break;
        case 8: block().Release(); break;
        case 9: block().Discard(); break;
        case 10: block().TransitionState(in.Byte() % 11); break;
        case 11: {
            ContentBlock& b = block();
            b.SetMaxTarget(in.Byte() % 5);
            break;
        }
        case 12: {
            ContentBlock& b = block();
            // A signed byte times 0x1000000 still fits 32 bits: -128 gives -2147483648 and 127
            // gives 2130706432. Two sides are thus extreme while the others stay small.
            b.m_padding = PaddingX4(in.Small() * 0x1000000, in.Small(), in.Small(), in.Small() * 0x1000000);
            b.m_extra_padding = PaddingX4(in.Small(), in.Small() * 0x1000000, in.Small(), in.Small());
            b.EmitPaddingBox(b.m_padding);
            break;
        }
        case 13: {
            ContentBlock& b = block();
            if (!can_grow) break;
            if (in.Byte() & 1) {
                b.ReplayBuffers(down);
            } else {
                CollectedRecords records;
                b.CollectContent(records);
                ContentBlock::AttachBlockContent(down, nullptr, &b);
            }
            break;
        }
        case 14: {
            ContentBlock& b = block();
            b.SetHeaderInt(in.Small());
            b.SetHeaderPair(in.Small(), in.Small());
            break;
        }
        case 15: {
            // The buffer is taken even when growth is stopped, so empty ones can still join the
            // pool; the marker count, at most 255, is read only when growing.
            const ContentHandle h = stream.GetNewBuffer();
            if (can_grow) {
                const UInt32 n = in.Byte();
                for (UInt32 i = 0; i < n; ++i) stream.GetBuffer(h)->SetMarker(static_cast<Int32>(i));
            }
            break;
        }
        case 16: {
            // Target and source are drawn from the same pool and may be the same buffer.
            NestableContentBufferSink* target = buffer();
            stream.AcceptBuffer(*target, BlockFuzzHandle(in, buffers));
            break;
        }
        case 17: stream.ReleaseBuffer(BlockFuzzHandle(in, buffers)); break;
        case 18: {
            const ContentHandle h = BlockFuzzHandle(in, buffers);
            if (!can_grow) break;
            if (in.Byte() & 1) {
                stream.ReplayBuffer(h, down);
            } else {
                CollectedRecords records;
                stream.FlattenBuffer(h, records);
            }
            break;
        }
        default: {
            // Content written straight into a pool buffer: a nested record
            // naming any buffer, valid or not.
            NestableContentBufferSink* target = buffer();
            if (!can_grow) break;
            ElementVector& records = target->SavedStream(true);
            records.Resize(records.size() + 1);
            records.back().m_op_and_int.m_element_type = eNestedBuffer;
            // The handle may name the target itself, which makes a buffer that contains itself.
            records.back().m_op_and_int.m_int = static_cast<Int32>(BlockFuzzHandle(in, buffers).m_val);
            break;
        }
    }
    // Emptying the sink at half the cap keeps it from blocking growth on its own; pool buffers are
    // not emptied here. A step that throws skips this, leaving it to the next one that completes.
    if (down.GetElementCount() > kBlockFuzzMaxRecords / 2) down.Resize(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BlockFuzzProgram in(data, size);
    ContentBufferSink down;
    // The stream is given a pointer to the sink, so the sink is declared first and destroyed last.
    PromiseStream stream(&down, nullptr);
    for (std::size_t step = 0; step < kBlockFuzzMaxSteps && !in.Done(); ++step) {
        // The try sits inside the loop so that a throw ends one step only. Bytes already read stay
        // consumed, and the next opcode is the byte after them.
        try {
            BlockFuzzStep(in, stream, down);
        } catch (const Common::Exception&) {
        }
    }
    return 0;
}
