/*
 * Appends bytes to a growable heap buffer and carves aligned records out of a linked chain of
 * larger blocks. Buffer appends ask for room first, and growth moves the bytes to a new
 * allocation, so an address taken from a buffer holds until the next call that grows it. A chain
 * is known by its head block, which carries the current block and the release mark for the whole
 * list. Setting a mark merely records a position; the next allocation does the rollback before it
 * looks for room.
 */
#include "PageModel/VqnBuffer.h"

#include "PageModel/VqnStatus.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kzr::PageModel {

namespace {

// Chain allocations are rounded to 8 rather than 4 bytes, so records holding
// pointers or doubles carved from a chain are naturally aligned.
constexpr std::size_t kChainAlign = 8;
// No buffer or chain block grows past this: doubling stays within 64 bits.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max() / 4;

// Adds 7 and clears the low three bits: 13 becomes 20 and then 16, while 16 and 0 stay as they
// are.
std::size_t RoundUp(std::size_t size) { return (size + kChainAlign - 1) & ~(kChainAlign - 1); }

// Moves the content to a zeroed allocation of 160 bytes at first and of twice the size after that
// (160, 320, 640). A failure leaves data, length and capacity as they were.
bool Grow(VqnBuffer* buffer) {
    const std::int64_t old = buffer->capacity;
    const std::int64_t wanted = old <= 80 ? 160 : old * 2;
    if (wanted > kMaxBytes) {
        VQN_SET_ERROR(kVqnNoMemory, "VQNBuff memory");
        return false;
    }
    auto* data = static_cast<std::uint8_t*>(vqnMalloc(static_cast<std::size_t>(wanted), "VQNBuff memory"));
    if (!data) return false;
    std::memset(data, 0, static_cast<std::size_t>(wanted));
    // Copies the whole old capacity and not just length bytes, because a caller of vqnBufferEnsure
    // may have written beyond length.
    if (buffer->data) std::memcpy(data, buffer->data, static_cast<std::size_t>(old));
    std::free(buffer->data);
    buffer->data = data;
    buffer->capacity = wanted;
    return true;
}

// Grows until at least `needed` bytes are free (more than, when `strictly`).
bool MakeRoom(VqnBuffer* buffer, std::size_t needed, bool strictly) {
    // Checked before the cast, so that the signed value below cannot turn negative.
    if (needed > static_cast<std::size_t>(kMaxBytes)) {
        VQN_SET_ERROR(kVqnNoMemory, "VQNBuff memory");
        return false;
    }
    const auto want = static_cast<std::int64_t>(needed);
    // With capacity 160 and length 150, a request for 10 bytes fits, but the strict form grows to
    // 320. The strict form also allocates for 0 bytes on a fresh buffer, which gives
    // vqnBufferReserve a real address to return.
    while (strictly ? buffer->capacity - buffer->length <= want : buffer->capacity - buffer->length < want)
        if (!Grow(buffer)) return false;
    return true;
}

int AddValue(VqnBuffer* buffer, const void* value, std::size_t size) {
    // A null buffer counts as success: nothing is stored and 0 comes back.
    if (!buffer) return 0;
    if (!MakeRoom(buffer, size, false)) return kVqnNoMemory;
    std::memcpy(buffer->data + buffer->length, value, size);
    buffer->length += static_cast<std::int64_t>(size);
    return 0;
}

VqnChainBlock* NewBlock(std::size_t size) {
    size = RoundUp(size);
    if (size > static_cast<std::size_t>(kMaxBytes) - sizeof(VqnChainBlock)) {
        VQN_SET_ERROR(kVqnNoMemory, "Chain block");
        return nullptr;
    }
    auto* block = static_cast<VqnChainBlock*>(vqnMalloc(sizeof(VqnChainBlock) + size + 8, "VQNChain"));
    if (!block) {
        VQN_SET_ERROR(kVqnNoMemory, "Chain block");
        return nullptr;
    }
    // Clears the header and the 8 bytes after it, not the whole data area, so callers must not
    // count on zeroed chain memory.
    std::memset(block, 0, sizeof(VqnChainBlock) + 8);
    block->current = block;
    block->nextFree = block->Data();
    block->size = static_cast<std::int64_t>(size);
    block->left = static_cast<std::int64_t>(size);
    return block;
}

// Makes the whole data area available again without touching its bytes or the link to the next
// block.
void Empty(VqnChainBlock* block, VqnChainBlock* current) {
    block->nextFree = block->Data();
    block->left = block->size;
    block->current = current;
}

// The end address counts as inside: in a full block nextFree points there, and that position may
// serve as a release mark.
bool InBlock(const VqnChainBlock* block, const void* pointer) {
    auto* p = static_cast<const std::uint8_t*>(pointer);
    auto* data = reinterpret_cast<const std::uint8_t*>(block + 1);
    return p >= data && p <= data + block->size;
}

// Index of the block holding pointer, or -1.
std::int64_t BlockIndex(const VqnChainBlock* chain, const void* pointer) {
    std::int64_t index = 0;
    for (const VqnChainBlock* block = chain; block; block = block->next, ++index)
        if (InBlock(block, pointer)) return index;
    return -1;
}

// Rolls the chain back to its release mark; false when the mark is in no block.
bool ApplyReleaseMark(VqnChainBlock* chain) {
    std::uint8_t* mark = chain->releaseMark;
    // Taken off before the search, so a mark found in no block fails one allocation and not the
    // ones after it.
    chain->releaseMark = nullptr;
    VqnChainBlock* holder = nullptr;
    for (VqnChainBlock* block = chain; block; block = block->next)
        if (InBlock(block, mark)) {
            holder = block;
            break;
        }
    if (!holder) {
        VQN_SET_ERROR(kVqnOutOfRange, "data not in chain");
        return false;
    }
    chain->current = holder;
    // A mark above nextFree lies in space that is already free; then the fill level stays and
    // allocation just continues from this block.
    if (mark <= holder->nextFree) {
        holder->nextFree = mark;
        // With size 160 and a mark at offset 48, 112 bytes are left.
        holder->left = holder->size - (mark - holder->Data());
        // Later blocks are emptied but stay linked, so following allocations reuse them.
        for (VqnChainBlock* later = holder->next; later; later = later->next) Empty(later, nullptr);
        for (VqnChainBlock* earlier = chain; earlier != holder; earlier = earlier->next)
            if (earlier != chain) earlier->current = holder;
    }
    return true;
}

}  // namespace

// Allocates the record alone. data stays null until the first growth.
VqnBuffer* vqnBufferCreateX(const char*, int) {
    auto* buffer = static_cast<VqnBuffer*>(vqnMalloc(sizeof(VqnBuffer), "vqnBufferCreateX"));
    if (buffer) *buffer = VqnBuffer{nullptr, 0, 0};
    return buffer;
}

// Keeps the storage, its capacity and the old bytes for reuse.
void vqnBufferReset(VqnBuffer* buffer) {
    if (buffer) buffer->length = 0;
}

int vqnBufferAddByte(VqnBuffer* buffer, std::uint8_t value) { return AddValue(buffer, &value, 1); }

// The value goes in at the current length in the machine's byte order and without padding, so it
// may lie unaligned.
int vqnBufferAddInt32(VqnBuffer* buffer, std::int32_t value) { return AddValue(buffer, &value, sizeof value); }

int vqnBufferAddDouble(VqnBuffer* buffer, double value) { return AddValue(buffer, &value, sizeof value); }

int vqnBufferAddPointer(VqnBuffer* buffer, const void* pointer) {
    if (!buffer) return 0;
    const std::int64_t at = buffer->length & ~std::int64_t{7};
    while (buffer->capacity - at < 8)
        if (!Grow(buffer)) {
            VQN_SET_ERROR(kVqnNoMemory, "VQNBuffer expand");
            return kVqnNoMemory;
        }
    std::memcpy(buffer->data + at, &pointer, sizeof pointer);
    buffer->length = at + 8;
    return 0;
}

int vqnBufferAdd(VqnBuffer* buffer, const void* bytes, std::size_t count) {
    if (!buffer) return 0;
    // The extra 6 bytes cover the four zeros written below. Testing count first keeps count + 6
    // from wrapping.
    if (count > static_cast<std::size_t>(kMaxBytes) || !MakeRoom(buffer, count + 6, false)) return kVqnNoMemory;
    // vqnBufferAddIstr passes a null source for a null string, and memcpy must not get one even
    // for zero bytes.
    if (count) std::memcpy(buffer->data + buffer->length, bytes, count);
    buffer->length += static_cast<std::int64_t>(count);
    // The zeros are not counted in length: 3 bytes added at length 10 give length 13 with zeros at
    // 13 to 16, which the next append overwrites.
    std::memset(buffer->data + buffer->length, 0, 4);
    return 0;
}

int vqnBufferAddIstr(VqnBuffer* buffer, const std::uint16_t* s) {
    std::size_t units = 0;
    if (s)
        while (s[units]) ++units;
    return vqnBufferAdd(buffer, s, units * 2);
}

// The bytes count as content at once and the caller fills them in. They are not cleared here and
// may hold old data after a reset.
void* vqnBufferReserve(VqnBuffer* buffer, std::size_t count) {
    if (!buffer || !MakeRoom(buffer, count, true)) return nullptr;
    void* at = buffer->data + buffer->length;
    buffer->length += static_cast<std::int64_t>(count);
    return at;
}

// Raises the capacity and leaves length alone. Asking a fresh buffer for 0 bytes returns null
// without a failure.
void* vqnBufferEnsure(VqnBuffer* buffer, std::size_t capacity) {
    if (!buffer) return nullptr;
    if (capacity > static_cast<std::size_t>(kMaxBytes)) {
        VQN_SET_ERROR(kVqnNoMemory, "VQNBuff memory");
        return nullptr;
    }
    while (buffer->capacity < static_cast<std::int64_t>(capacity))
        if (!Grow(buffer)) return nullptr;
    return buffer->data;
}

// The caller owns the copy. Its two closing zeros end a byte or a 16-bit string, and a null buffer
// gives an empty copy instead of null.
void* vqnBufferCopyOut(const VqnBuffer* buffer, const char* tag, int) {
    const std::size_t length = buffer ? static_cast<std::size_t>(buffer->length) : 0;
    auto* copy = static_cast<std::uint8_t*>(vqnMalloc(length + 2, tag));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, buffer->data, length);
    copy[length] = 0;
    copy[length + 1] = 0;
    return copy;
}

void* vqnBufferData(const VqnBuffer* buffer) { return buffer ? buffer->data : nullptr; }

std::int64_t vqnBufferLength(const VqnBuffer* buffer) { return buffer ? buffer->length : 0; }

void vqnBufferFree(VqnBuffer* buffer) {
    if (!buffer) return;
    std::free(buffer->data);
    std::free(buffer);
}

VqnChainBlock* vqnChainCreate(std::size_t size) { return NewBlock(size); }

void* vqnChainAllocr(VqnChainBlock* chain, std::size_t size) {
    // Without a chain the memory is a plain heap block that no chain call will release.
    if (!chain) return vqnMalloc(size, "vqnChainAllocr(NULL)");
    // The rollback comes first, so this request can already use the space it gives back.
    if (chain->releaseMark && !ApplyReleaseMark(chain)) return nullptr;
    if (size > static_cast<std::size_t>(kMaxBytes)) {
        VQN_SET_ERROR(kVqnNoMemory, "Chain block");
        return nullptr;
    }
    size = RoundUp(size);
    VqnChainBlock* block = chain->current ? chain->current : chain;
    // Returns the current position without taking space; the next allocation may return the same
    // address.
    if (size == 0) return block->nextFree;
    VqnChainBlock* last = block;
    // The search starts at the current block, not at the head, so list order follows allocation
    // order, which the rollback relies on. Gaps in earlier blocks stay unused until then.
    for (; block; last = block, block = block->next)
        if (block->left >= static_cast<std::int64_t>(size)) break;
    if (!block) {
        const std::size_t lastSize = static_cast<std::size_t>(last->size);
        // A new block is at least as large as the last one: after a block of 4096, a request for
        // 24 makes one of 4096 and a request for 10000 one of 10000.
        block = NewBlock(size > lastSize ? size : lastSize);
        if (!block) return nullptr;
        last->next = block;
    }
    void* result = block->nextFree;
    block->nextFree += size;
    block->left -= static_cast<std::int64_t>(size);
    chain->current = block;
    return result;
}

void* vqnChainAllocAt(VqnChainBlock* chain, std::size_t size, const char*, int) { return vqnChainAllocr(chain, size); }

char* vqnChainStrdup(VqnChainBlock* chain, const char* text) {
    if (!chain || !text) return nullptr;
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(vqnChainAllocr(chain, length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

void vqnChainSetReleaseMark(VqnChainBlock* chain, void* position) {
    if (!chain || !position) return;
    auto* p = static_cast<std::uint8_t*>(position);
    // The first mark is stored unchecked. A position outside the chain shows up as an error at the
    // next allocation.
    if (!chain->releaseMark) {
        chain->releaseMark = p;
        return;
    }
    // The earliest position wins. Blocks are compared by list index, since separate heap
    // allocations have no useful address order.
    const std::int64_t markBlock = BlockIndex(chain, chain->releaseMark);
    const std::int64_t newBlock = BlockIndex(chain, p);
    if (newBlock < 0) return;
    if (markBlock < 0 || newBlock < markBlock || (newBlock == markBlock && p < chain->releaseMark))
        chain->releaseMark = p;
}

int vqnChainContains(const VqnChainBlock* chain, const void* pointer) {
    if (!chain || !pointer) return 0;
    auto* p = static_cast<const std::uint8_t*>(pointer);
    const std::int64_t markBlock = chain->releaseMark ? BlockIndex(chain, chain->releaseMark) : -1;
    std::int64_t index = 0;
    for (const VqnChainBlock* block = chain; block; block = block->next, ++index) {
        if (!InBlock(block, p) || p > block->nextFree) continue;
        // Memory beyond a pending mark counts as gone although the rollback has not run yet; the
        // mark's own position still counts as contained.
        if (markBlock >= 0 && (markBlock < index || (markBlock == index && p > chain->releaseMark))) return 0;
        return 1;
    }
    return 0;
}

// Keeps the head block at its full size and frees the others, so the chain pointer stays valid
// while all records from it are void.
void vqnChainReset(VqnChainBlock* chain) {
    if (!chain) return;
    chain->releaseMark = nullptr;
    Empty(chain, chain);
    VqnChainBlock* block = chain->next;
    chain->next = nullptr;
    while (block) {
        VqnChainBlock* next = block->next;
        std::free(block);
        block = next;
    }
}

void vqnChainFree(VqnChainBlock* chain, const char*, int) {
    while (chain) {
        VqnChainBlock* next = chain->next;
        std::free(chain);
        chain = next;
    }
}

}  // namespace kzr::PageModel
