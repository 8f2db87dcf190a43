repeats = 1
local function work()
  local items = {}
  for i = 1, 5000000 do
    items[#items + 1] = i
  end
  local total = 0
  for _ = 1, 4 do
    for _, x in ipairs(items) do
      total = total + x
    end
  end
  return total
end
for _ = 2, repeats do
  result = work()
end
print(work())
