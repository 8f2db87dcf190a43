repeats = 1
for _ = 1, repeats do
  text = ""
  i = 0
  while i < 100000 do
    text = text .. "a"
    i = i + 1
  end
end
print(#text)
