repeats = 1
local function build()
  local text = ""
  local i = 0
  while i < 100000 do
    text = text .. "a"
    i = i + 1
  end
  return text
end
for _ = 1, repeats do
  result = build()
end
print(#result)
