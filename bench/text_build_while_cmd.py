repeats = 1
def build():
    text = ""
    i = 0
    while i < 100000:
        text = text + "a"
        i = i + 1
    return text

for _ in range(repeats):
    result = build()
print(len(result))
