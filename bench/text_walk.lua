repeats = 1
local parts = {}
for i = 1, 1000000 do parts[i] = "a" end
text = table.concat(parts)
for _ = 1, repeats do
  count = 0
  for i = 1, #text do
    if string.sub(text, i, i) == "a" then
      count = count + 1
    end
  end
end
print(count)
