repeats = 1
for _ = 1, repeats do
  rows = {}
  for i = 1, 500000 do
    rows[#rows + 1] = {id = i, name = "name" .. i, score = i % 100}
  end
  lines = {"id,name,score"}
  for _, row in ipairs(rows) do
    lines[#lines + 1] = row.id .. "," .. row.name .. "," .. row.score
  end
  file = io.open("bench.csv", "w")
  file:write(table.concat(lines, "\n"), "\n")
  file:close()
  back = {}
  header = nil
  for line in io.lines("bench.csv") do
    cells = {}
    for cell in string.gmatch(line, "([^,]*)") do
      cells[#cells + 1] = cell
    end
    if header == nil then
      header = cells
    else
      row = {}
      for k = 1, #header do
        row[header[k]] = tonumber(cells[k]) or cells[k]
      end
      back[#back + 1] = row
    end
  end
  total = 0
  for _, row in ipairs(back) do
    total = total + row.score
  end
end
print(#back .. " " .. total)
