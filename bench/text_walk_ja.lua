repeats = 1
local parts = {}
for i = 1, 1000000 do parts[i] = "あ" end
text = table.concat(parts)
for _ = 1, repeats do
  count = 0
  -- Lua indexes bytes: the characters are found through utf8.offset, as a program by position must
  local n = utf8.len(text)
  local at = 1
  for i = 1, n do
    local next_at = utf8.offset(text, 2, at)
    if string.sub(text, at, next_at - 1) == "あ" then
      count = count + 1
    end
    at = next_at
  end
end
print(count)
