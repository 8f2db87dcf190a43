repeats = 1
for _ in range(repeats):
    size = 200
    a = []
    b = []
    for i in range(1, size + 1):
        row_a = []
        row_b = []
        for j in range(1, size + 1):
            row_a.append((i + j) % 10)
            row_b.append((i * j) % 7)
        a.append(row_a)
        b.append(row_b)
    c = []
    for i in range(size):
        row = []
        for j in range(size):
            sum = 0
            for k in range(size):
                sum = sum + a[i][k] * b[k][j]
            row.append(sum)
        c.append(row)
    total = 0
    for row in c:
        for value in row:
            total = total + value
print(total)
