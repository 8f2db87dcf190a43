repeats = 1
for _ = 1, repeats do
  seed = 42
  numbers = {}
  for n = 1, 1000000 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    numbers[#numbers + 1] = seed
  end
  table.sort(numbers)
end
print(numbers[1] .. " " .. numbers[500000] .. " " .. numbers[1000000])
