repeats = 1
import csv
for _ in range(repeats):
    rows = []
    for i in range(1, 500001):
        rows.append({"id": i, "name": "name" + str(i), "score": i % 100})
    with open("bench.csv", "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=["id", "name", "score"])
        writer.writeheader()
        writer.writerows(rows)
    with open("bench.csv", newline="") as f:
        back = list(csv.DictReader(f))
    total = 0
    for row in back:
        total = total + int(row["score"])
print(str(len(back)) + " " + str(total))
