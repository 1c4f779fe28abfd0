#pragma once
// The engine's growable byte buffer and its chain allocator. A buffer keeps
// four zero bytes after what vqnBufferAdd appends, so its content reads as a
// terminated byte or 16-bit string. A chain hands out 8-byte aligned blocks
// from large ones and gives them all back at once (reset, release mark, free);
// chain memory never goes to free().

#include <cstddef>
#include <cstdint>

namespace kzr::PageModel {

struct VqnBuffer {
    std::uint8_t* data;
    std::int64_t length;
    std::int64_t capacity;
};

VqnBuffer* vqnBufferCreateX(const char* file, int line);
#define vqnBufferCreate() ::kzr::PageModel::vqnBufferCreateX(__FILE__, __LINE__)
void vqnBufferReset(VqnBuffer* buffer);
int vqnBufferAddByte(VqnBuffer* buffer, std::uint8_t value);
int vqnBufferAddInt32(VqnBuffer* buffer, std::int32_t value);
int vqnBufferAddDouble(VqnBuffer* buffer, double value);
int vqnBufferAddPointer(VqnBuffer* buffer, const void* pointer);
int vqnBufferAdd(VqnBuffer* buffer, const void* bytes, std::size_t count);
int vqnBufferAddIstr(VqnBuffer* buffer, const std::uint16_t* s);
void* vqnBufferReserve(VqnBuffer* buffer, std::size_t count);
void* vqnBufferEnsure(VqnBuffer* buffer, std::size_t capacity);
void* vqnBufferCopyOut(const VqnBuffer* buffer, const char* tag, int line);
void* vqnBufferData(const VqnBuffer* buffer);
std::int64_t vqnBufferLength(const VqnBuffer* buffer);
void vqnBufferFree(VqnBuffer* buffer);

struct VqnChainBlock {
    // In the head: the block allocation continues from; in the others itself or null.
    VqnChainBlock* current;
    std::uint8_t* nextFree;
    // Head only: the earliest position to take back at the next allocation.
    std::uint8_t* releaseMark;
    std::int64_t size;
    std::int64_t left;
    VqnChainBlock* next;

    std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(this + 1); }
};

VqnChainBlock* vqnChainCreate(std::size_t size);
void* vqnChainAllocr(VqnChainBlock* chain, std::size_t size);
void* vqnChainAllocAt(VqnChainBlock* chain, std::size_t size, const char* file, int line);
#define vqnChainAlloc(chain, size) ::kzr::PageModel::vqnChainAllocAt((chain), (size), __FILE__, __LINE__)
char* vqnChainStrdup(VqnChainBlock* chain, const char* text);
void vqnChainSetReleaseMark(VqnChainBlock* chain, void* position);
int vqnChainContains(const VqnChainBlock* chain, const void* pointer);
void vqnChainReset(VqnChainBlock* chain);
void vqnChainFree(VqnChainBlock* chain, const char* file, int line);

}  // namespace kzr::PageModel
