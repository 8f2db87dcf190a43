/* loop.vx in C, compiled by mingw gcc -O2 and run under wine as the native executables are: the same
 * counted loop with the overflow checks the language makes. The argument says how many times. */
#include <stdio.h>
#include <stdlib.h>

static long long work(long long count) {
    long long total = 0;
    for (long long i = 1; i <= count; ++i)
        if (__builtin_add_overflow(total, i % 7, &total)) abort();
    return total;
}

int main(int argc, char** argv) {
    volatile long long count = 30000000; /* read anew each time, so no loop is worked out only once */
    int times = argc > 1 ? atoi(argv[1]) : 1;
    for (int i = 0; i < times; ++i) printf("%lld\n", work(count));
    return 0;
}
