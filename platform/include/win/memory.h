// Memory: global/local blocks and private heaps. Every block is counted (live blocks,
// allocations made) and any allocation can be made to fail from tests; see
// platform/testhooks.h.
//
// Moveable global/local blocks behave like fixed ones here: the handle is the block's
// address and GlobalLock returns it (the lock count is kept for GlobalFlags).
// Heap handles are not kernel handles: CloseHandle does not take them.
#pragma once

#include <cstring>

#include "win/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000

#define ZeroMemory(dest, length) std::memset((dest), 0, (length))
#define SecureZeroMemory(dest, length) std::memset((dest), 0, (length))
#define FillMemory(dest, length, fill) std::memset((dest), (fill), (length))
#define CopyMemory(dest, src, length) std::memcpy((dest), (src), (length))
#define MoveMemory(dest, src, length) std::memmove((dest), (src), (length))
#define RtlZeroMemory ZeroMemory
#define RtlCopyMemory CopyMemory
#define RtlMoveMemory MoveMemory
#define RtlFillMemory FillMemory

extern "C" {

// NULL and ERROR_NOT_ENOUGH_MEMORY when the block cannot be had. A 0-byte request gives a
// valid (empty) block.
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
// NULL on success; the handle itself (ERROR_INVALID_HANDLE) when it is not a live block.
HGLOBAL WINAPI GlobalFree(HGLOBAL block);
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
LPVOID WINAPI GlobalLock(HGLOBAL block);
BOOL WINAPI GlobalUnlock(HGLOBAL block);
SIZE_T WINAPI GlobalSize(HGLOBAL block);
UINT WINAPI GlobalFlags(HGLOBAL block);
HGLOBAL WINAPI GlobalHandle(LPCVOID pointer);

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL block);
HLOCAL WINAPI LocalReAlloc(HLOCAL block, SIZE_T bytes, UINT flags);
LPVOID WINAPI LocalLock(HLOCAL block);
BOOL WINAPI LocalUnlock(HLOCAL block);
SIZE_T WINAPI LocalSize(HLOCAL block);

// A private heap; maximumSize 0 means growable. HeapDestroy frees every block at once.
HANDLE WINAPI HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
BOOL WINAPI HeapDestroy(HANDLE heap);
// The process heap; it cannot be destroyed.
HANDLE WINAPI GetProcessHeap();
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// HEAP_ZERO_MEMORY zero-fills the grown part; HEAP_REALLOC_IN_PLACE_ONLY fails rather
// than move a growing block. A failure leaves the old block untouched.
LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
// FALSE (ERROR_INVALID_PARAMETER) for a block that is not of this heap.
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);
// (SIZE_T)-1 for a block that is not of this heap.
SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
BOOL WINAPI HeapValidate(HANDLE heap, DWORD flags, LPCVOID block);

}  // extern "C"
