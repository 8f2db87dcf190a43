repeats = 1
-- The area under 4 / (1 + x * x) from 0 to 1, in thin strips: pi.
for _ = 1, repeats do
  steps = 20000000
  width = 1 / steps
  total = 0
  i = 0
  while i < steps do
    x = (i + 0.5) * width
    total = total + 4 / (1 + x * x)
    i = i + 1
  end
end
print(math.floor(total * width * 100000 + 0.5))
