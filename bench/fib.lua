repeats = 1
local function fib(n)
  if n < 2 then
    return n
  end
  return fib(n - 1) + fib(n - 2)
end
for _ = 2, repeats do
  result = fib(34)
end
print(fib(34))
