repeats = 1
for _ = 1, repeats do
  seed = 42
  words = {}
  for n = 1, 200000 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    words[#words + 1] = "w" .. seed
  end
  table.sort(words)
end
print(words[1] .. " " .. words[100000] .. " " .. words[200000])
