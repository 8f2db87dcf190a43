repeats = 1
def work():
    parts = []
    for i in range(1, 1000001):
        parts.append(f"n{i}")
    joined = ",".join(parts)
    return len(joined)

for _ in range(repeats - 1):
    result = work()
print(work())
