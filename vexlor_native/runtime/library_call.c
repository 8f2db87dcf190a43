/* Calls from the machine-code routines into the runtime library written in the language. */
#include "io.h"

/* The most arguments a routine passes to a library function. */
#define LIBRARY_ARGS_MAX 4

/* Enters generated code: rcx = the function, rdx = the first argument slot, r8 = the argument count,
 * r9 = the slot for the result. A generated function takes rcx = its first argument slot and rdx = the
 * count and gives the result's tag in rax and its payload in rdx; like every Windows x64 function it
 * keeps rbx, which holds the result slot across the call. */
#define UNUSED __attribute__((unused))
__attribute__((naked)) static void enter_library(UNUSED void (*function)(void), UNUSED const Slot* args,
                                                 UNUSED u64 count, UNUSED Slot* out) {
    __asm__(
        "pushq %rbx\n\t"
        "movq %r9, %rbx\n\t"
        "subq $32, %rsp\n\t"
        "movq %rcx, %rax\n\t"
        "movq %rdx, %rcx\n\t"
        "movq %r8, %rdx\n\t"
        "callq *%rax\n\t"
        "movq %rax, (%rbx)\n\t"
        "movq %rdx, 8(%rbx)\n\t"
        "addq $32, %rsp\n\t"
        "popq %rbx\n\t"
        "retq");
}

void call_library(void (*function)(void), Slot* out, const Slot* args, u64 count) {
    if (count > LIBRARY_ARGS_MAX) internal_failure();
    Slot held[LIBRARY_ARGS_MAX] = {{0, 0}};
    for (u64 i = 0; i < count; ++i) {
        held[i] = args[i];
        retain(&held[i]);
    }
    Slot result;
    enter_library(function, held, count, &result);
    /* Taken back without freeing: a temporary argument stays the caller's to free. */
    for (u64 i = 0; i < count; ++i) unref(&held[i]);
    *out = result;
}

void call_library_given(void (*function)(void), Slot* out, const Slot* args, u64 count) {
    Slot result;
    call_library(function, &result, args, count);
    unref(&result);
    *out = result;
}
