repeats = 1
for _ in range(repeats):
    text = ""
    i = 0
    while i < 100000:
        text = text + "a"
        i = i + 1
print(len(text))
