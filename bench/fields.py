repeats = 1
for _ in range(repeats):
    point = {"x": 0, "y": 0, "steps": 0}
    for i in range(1, 10000001):
        point["x"] = point["x"] + 1
        point["y"] = point["y"] + point["x"] % 3
print(point["x"] + point["y"])
