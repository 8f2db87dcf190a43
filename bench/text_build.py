text = ""
for i in range(200000):
    text = text + "a"
print(len(text))
