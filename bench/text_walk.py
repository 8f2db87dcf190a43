repeats = 1
text = "".join(["a"] * 1000000)
for _ in range(repeats):
    count = 0
    for i in range(len(text)):
        if text[i] == "a":
            count += 1
print(count)
