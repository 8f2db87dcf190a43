repeats = 1
for _ = 1, repeats do
  size = 200
  a = {}
  b = {}
  for i = 1, size do
    row_a = {}
    row_b = {}
    for j = 1, size do
      row_a[#row_a + 1] = (i + j) % 10
      row_b[#row_b + 1] = (i * j) % 7
    end
    a[#a + 1] = row_a
    b[#b + 1] = row_b
  end
  c = {}
  for i = 1, size do
    row = {}
    for j = 1, size do
      sum = 0
      for k = 1, size do
        sum = sum + a[i][k] * b[k][j]
      end
      row[#row + 1] = sum
    end
    c[#c + 1] = row
  end
  total = 0
  for _, row in ipairs(c) do
    for _, value in ipairs(row) do
      total = total + value
    end
  end
end
print(total)
