local function build()
  local text = ""
  for i = 1, 2000000 do
    text = text .. "a"
  end
  return text
end
print(#build())
