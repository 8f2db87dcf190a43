text = ""
for i = 1, 200000 do
  text = text .. "a"
end
print(#text)
