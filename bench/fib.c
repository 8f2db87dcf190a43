/* fib.vx in C, compiled by mingw gcc -O2 and run under wine as the native executables are: the same
 * recursion with the overflow checks the language makes. The argument says how many times. */
#include <stdio.h>
#include <stdlib.h>

static long long fib(long long n) {
    if (n < 2) return n;
    long long a, b, sum;
    if (__builtin_sub_overflow(n, 1, &a) || __builtin_sub_overflow(n, 2, &b)) abort();
    if (__builtin_add_overflow(fib(a), fib(b), &sum)) abort();
    return sum;
}

int main(int argc, char** argv) {
    volatile long long n = 34; /* read anew each time, so no call is worked out only once */
    int times = argc > 1 ? atoi(argv[1]) : 1;
    for (int i = 0; i < times; ++i) printf("%lld\n", fib(n));
    return 0;
}
