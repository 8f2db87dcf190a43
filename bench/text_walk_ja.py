repeats = 1
text = "".join(["あ"] * 1000000)
for _ in range(repeats):
    count = 0
    for i in range(len(text)):
        if text[i] == "あ":
            count += 1
print(count)
