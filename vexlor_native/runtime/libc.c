/* What GCC may call on its own in freestanding code, and the stack probe of large frames: the few C library
 * functions an image needs, since it links no C library. */
#include "vx.h"

void* memcpy(void* dst, const void* src, u64 n) {
    void* d = dst;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

/* Sixteen and thirty-two bytes at any address. */
typedef long long Bytes16 __attribute__((vector_size(16), aligned(1), may_alias));
typedef long long Bytes32 __attribute__((vector_size(32), aligned(1), may_alias));

/* A copy to a higher address that overlaps its source goes backwards, from the end down: every step
 * reads all it copies before it writes, and writes only above what is still to be read. (A string
 * instruction run backwards moves a byte at a time: a list's items moved up by one place took ten times
 * as long as moved down.) These loops are kept from being made into calls of memmove itself. */
__attribute__((optimize("no-tree-loop-distribute-patterns")))
static void move_up(u8* d, const u8* s, u64 n) {
    while (n >= 64) {
        n -= 64;
        Bytes16 a = *(const Bytes16*)(s + n + 48), b = *(const Bytes16*)(s + n + 32);
        Bytes16 c = *(const Bytes16*)(s + n + 16), e = *(const Bytes16*)(s + n);
        *(Bytes16*)(d + n + 48) = a;
        *(Bytes16*)(d + n + 32) = b;
        *(Bytes16*)(d + n + 16) = c;
        *(Bytes16*)(d + n) = e;
    }
    while (n) {
        --n;
        d[n] = s[n];
    }
}

/* The same, 128 bytes a step, on a processor with 32-byte registers (a quarter faster on long moves). */
__attribute__((target("avx"), optimize("no-tree-loop-distribute-patterns")))
static void move_up_wide(u8* d, const u8* s, u64 n) {
    while (n >= 128) {
        n -= 128;
        Bytes32 a = *(const Bytes32*)(s + n + 96), b = *(const Bytes32*)(s + n + 64);
        Bytes32 c = *(const Bytes32*)(s + n + 32), e = *(const Bytes32*)(s + n);
        *(Bytes32*)(d + n + 96) = a;
        *(Bytes32*)(d + n + 64) = b;
        *(Bytes32*)(d + n + 32) = c;
        *(Bytes32*)(d + n) = e;
    }
    __builtin_ia32_vzeroupper(); /* the upper halves cleared: 16-byte code after them costs more on some processors */
    move_up(d, s, n);
}

/* Whether the processor has 32-byte registers and the system keeps them (AVX, and XSAVE with the
 * registers' state on): asked once. */
static int wide_registers = -1;

static int has_wide_registers(void) {
    if (wide_registers < 0) {
        u32 a, b, c, d;
        __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
        int wide = 0;
        if ((c & (1u << 27)) && (c & (1u << 28))) {
            u32 low, high;
            __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
            wide = (low & 6) == 6;
        }
        wide_registers = wide;
    }
    return wide_registers;
}

/* Lengths from which the wide loop pays for the question. */
#define WIDE_MOVE_FROM 1024

void* memmove(void* dst, const void* src, u64 n) {
    u8* d = dst;
    const u8* s = src;
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    if (n >= WIDE_MOVE_FROM && has_wide_registers()) move_up_wide(d, s, n);
    else move_up(d, s, n);
    return dst;
}

void* memset(void* dst, int c, u64 n) {
    void* d = dst;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, u64 n) {
    const u8* x = a;
    const u8* y = b;
    for (u64 i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

/* ___chkstk_ms: rax = the size of the frame about to be allocated. Touches every page from the caller's
 * stack pointer down to the new one, in order, so that the guard page is never skipped; keeps every
 * register. */
__asm__(".globl ___chkstk_ms\n"
        "___chkstk_ms:\n"
        "\tpush %rcx\n"
        "\tpush %rax\n"
        "\tlea 24(%rsp), %rcx\n" /* the caller's stack pointer */
        "1:\n"
        "\tcmp $0x1000, %rax\n"
        "\tjb 2f\n"
        "\tsub $0x1000, %rcx\n"
        "\torq $0, (%rcx)\n"
        "\tsub $0x1000, %rax\n"
        "\tjmp 1b\n"
        "2:\n"
        "\tsub %rax, %rcx\n"
        "\torq $0, (%rcx)\n"
        "\tpop %rax\n"
        "\tpop %rcx\n"
        "\tret\n");
