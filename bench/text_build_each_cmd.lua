repeats = 1
local function build()
  local text = ""
  for k = 1, 100000 do
    text = text .. "a"
  end
  return text
end
for _ = 1, repeats do
  result = build()
end
print(#result)
