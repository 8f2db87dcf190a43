repeats = 1
def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)

for _ in range(repeats - 1):
    result = fib(34)
print(fib(34))
