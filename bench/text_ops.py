repeats = 1
for _ in range(repeats):
    words = []
    for i in range(1, 250001):
        words.append("word" + str(i % 1000))
    text = " ".join(words)
    found = 0
    pieces = 0
    capitals = 0
    for n in range(20):
        parts = text.split(" ")
        pieces = pieces + len(parts)
        if "word999 word0" in text:
            found = found + 1
        loud = text.upper()
        capitals = capitals + len(loud)
print(str(len(text)) + " " + str(pieces) + " " + str(found) + " " + str(capitals))
