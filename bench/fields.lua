repeats = 1
for _ = 1, repeats do
  point = {x = 0, y = 0, steps = 0}
  for i = 1, 10000000 do
    point.x = point.x + 1
    point.y = point.y + point.x % 3
  end
end
print(point.x + point.y)
