repeats = 1
for _ in range(repeats):
    text = ""
    for i in range(100000):
        text = text + "a"
print(len(text))
