repeats = 1
for _ in range(repeats):
    seed = 42
    words = []
    for n in range(200000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        words.append("w" + str(seed))
    words.sort()
print(words[0] + " " + words[99999] + " " + words[199999])
