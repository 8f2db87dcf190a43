repeats = 1
def work():
    items = []
    for i in range(1, 5000001):
        items.append(i)
    total = 0
    for _ in range(4):
        for x in items:
            total += x
    return total

for _ in range(repeats - 1):
    result = work()
print(work())
