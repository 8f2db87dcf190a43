repeats = 1
for _ = 1, repeats do
  words = {}
  for i = 1, 250000 do
    words[#words + 1] = "word" .. (i % 1000)
  end
  text = table.concat(words, " ")
  found = 0
  pieces = 0
  capitals = 0
  for n = 1, 20 do
    parts = {}
    for part in string.gmatch(text, "[^ ]+") do
      parts[#parts + 1] = part
    end
    pieces = pieces + #parts
    if string.find(text, "word999 word0", 1, true) then
      found = found + 1
    end
    loud = string.upper(text)
    capitals = capitals + #loud
  end
end
print(#text .. " " .. pieces .. " " .. found .. " " .. capitals)
