/* What GCC may call on its own in freestanding code, and the stack probe of large frames: the few C library
 * functions an image needs, since it links no C library. */
#include "vx.h"

void* memcpy(void* dst, const void* src, u64 n) {
    void* d = dst;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, u64 n) {
    u8* d = dst;
    const u8* s = src;
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    d += n - 1;
    s += n - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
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
