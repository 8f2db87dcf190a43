repeats = 1
def build():
    text = ""
    for i in range(100000):
        text = text + "a"
    return text

for _ in range(repeats - 1):
    result = len(build())
print(len(build()))
