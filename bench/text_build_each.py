repeats = 1
for _ in range(repeats):
    text = ""
    for k in range(1, 100001):
        text = text + "a"
print(len(text))
