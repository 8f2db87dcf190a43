repeats = 1
def advance(total, i):
    return (total + i) % 1000003

for _ in range(repeats):
    total = 0
    for i in range(1, 10000001):
        total = advance(total, i)
print(total)
