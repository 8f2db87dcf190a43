repeats = 1
def build():
    text = ""
    for i in range(1, 100001):
        text = text + "a"
    return text

for _ in range(repeats):
    result = build()
print(len(result))
