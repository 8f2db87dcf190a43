def build():
    text = ""
    for i in range(2000000):
        text = text + "a"
    return text

print(len(build()))
