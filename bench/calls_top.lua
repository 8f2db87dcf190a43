function advance(total, i)
  return (total + i) % 1000003
end
total = 0
for i = 1, 10000000 do
  total = advance(total, i)
end
print(total)
