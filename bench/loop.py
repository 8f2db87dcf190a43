repeats = 1
def work():
    total = 0
    for i in range(1, 30000001):
        total += i % 7
    return total

for _ in range(repeats - 1):
    result = work()
print(work())
