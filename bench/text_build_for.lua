repeats = 1
for _ = 1, repeats do
  text = ""
  for i = 1, 100000 do
    text = text .. "a"
  end
end
print(#text)
