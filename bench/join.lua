repeats = 1
local function work()
  local parts = {}
  for i = 1, 1000000 do
    parts[#parts + 1] = "n" .. i
  end
  local joined = table.concat(parts, ",")
  return #joined
end
for _ = 2, repeats do
  result = work()
end
print(work())
