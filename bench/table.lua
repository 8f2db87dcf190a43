repeats = 1
local function work()
  local t = {}
  for i = 1, 1000000 do
    t["k" .. i] = i
  end
  local total = 0
  for i = 1, 1000000 do
    total = total + t["k" .. i]
  end
  return total
end
for _ = 2, repeats do
  result = work()
end
print(work())
