def work():
    parts = []
    for i in range(1, 1000001):
        parts.append(f"n{i}")
    joined = ",".join(parts)
    return len(joined)

print(work())
