repeats = 1
local function work()
  local total = 0
  for i = 1, 30000000 do
    total = total + i % 7
  end
  return total
end
for _ = 2, repeats do
  result = work()
end
print(work())
