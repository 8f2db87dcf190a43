repeats = 1
for _ in range(repeats):
    total = 0
    for i in range(1, 30000001):
        total += i % 7
print(total)
