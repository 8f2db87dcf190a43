repeats = 1
local function build()
  local text = ""
  for i = 1, 100000 do
    text = text .. "a"
  end
  return text
end
for _ = 2, repeats do
  result = #build()
end
print(#build())
