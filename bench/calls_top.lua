repeats = 1
function advance(total, i)
  return (total + i) % 1000003
end
for _ = 1, repeats do
  total = 0
  for i = 1, 10000000 do
    total = advance(total, i)
  end
end
print(total)
