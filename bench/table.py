repeats = 1
def work():
    t = {}
    for i in range(1, 1000001):
        t[f"k{i}"] = i
    total = 0
    for i in range(1, 1000001):
        total += t[f"k{i}"]
    return total

for _ in range(repeats - 1):
    result = work()
print(work())
