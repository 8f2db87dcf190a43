repeats = 1
for _ in range(repeats):
    seed = 42
    numbers = []
    for n in range(1000000):
        seed = (seed * 1103515245 + 12345) % 2147483648
        numbers.append(seed)
    numbers.sort()
print(str(numbers[0]) + " " + str(numbers[499999]) + " " + str(numbers[999999]))
