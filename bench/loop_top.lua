repeats = 1
for _ = 1, repeats do
  total = 0
  for i = 1, 30000000 do
    total = total + i % 7
  end
end
print(total)
